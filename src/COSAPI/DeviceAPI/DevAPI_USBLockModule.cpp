#include "COSAPI/DeviceAPI/DevAPI_USBLockModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/LockModuleCommand.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/TimedContext.h"

using namespace cosapi::lockdev;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::rawExchangeOn;
using cosapi::loader::timedContext;

DevAPI_USBLockModule::DevAPI_USBLockModule(BaseAPIEx_WBFKey *transport)
	: transport_(transport), parser_(std::make_unique<RecvParser_LockModule>())
{
}

DevAPI_USBLockModule::~DevAPI_USBLockModule() = default;

COSRet DevAPI_USBLockModule::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_USBLockModule::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_USBLockModule::clearCOS(void *handle, void *context, ...)
{
	return clearUserCOS(handle, context);
}

COSRet DevAPI_USBLockModule::clearUserCOS(void *handle, void *context)
{
	ProtocalParam_WBFKey param;
	CmdSet_LockModule reply;
	return lockCommand(transport_, &param, handle,
			   static_cast<const _cosDeviceContext *>(context), kCodeEraseApplication,
			   &kEraseWhole, 1, reply);
}

COSRet DevAPI_USBLockModule::toLoader(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const int mode = cosapi::fpdev::readToLoaderMode(list);
	va_end(list);
	if (mode != kToLoaderMode)
		return COS_ARGUMENTBAD;
	return fpModuleToLoader(handle, context);
}

COSRet DevAPI_USBLockModule::fpModuleToLoader(void *handle, void *context)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	_cosDeviceContext local;
	COSRet ret = timedContext(context, kToLoaderTimeoutMs, local);
	if (ret != COS_OK)
		return ret;
	ProtocalParam_WBFKey param;
	CmdSet_LockModule reply;
	return lockCommand(transport_, &param, handle, &local, kCodeToLoader, kLoaderTag,
			   sizeof(kLoaderTag), reply);
}

COSRet DevAPI_USBLockModule::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_WBFKey param;
	CmdSet_LockModuleBin request;
	CmdSet_LockModuleBin reply;
	return rawExchangeOn(transport_, &param, handle, context, request, reply, args);
}

COSRet DevAPI_USBLockModule::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
					    ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_WBFKey param;
	if (type == COSAPI_CMDSET_RAW) {
		CmdSet_BinStream request;
		CmdSet_BinStream reply;
		return rawExchangeOn(transport_, &param, handle, context, request, reply, args);
	}
	if (type == COSAPI_CMDSET_LOCKPACKET) {
		CmdSet_LockModuleBin request;
		CmdSet_LockModuleBin reply;
		return rawExchangeOn(transport_, &param, handle, context, request, reply, args);
	}
	return COS_NOT_SUPPORTED;
}
