/*
 * Drives the second lock-type fingerprint module over the serial lock transport. Each request is a
 * lock packet sent with a local context that carries a per-command time-out. The version query
 * builds the packet itself and sends it with the transport's active crypt parameters. The loader
 * switch and raw commands go through the shared lock-command helpers. The transport is not owned;
 * the parser is owned and only its presence is checked.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialLock2FPModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "COSAPI/DeviceAPI/LockModuleCommand.h"
#include "COSAPI/DeviceAPI/LockModuleRawCommand.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/TimedContext.h"
#include "COSAPI/DeviceAPI/Loader/VersionText.h"

using namespace cosapi::lockdev;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::storeVersionText;
using cosapi::loader::timedContext;

DevAPI_SerialLock2FPModule::DevAPI_SerialLock2FPModule(BaseAPIEx_SerialLockFPModule *transport)
	: DevAPI_SerialLock2FPModule(transport, std::make_unique<RecvParser_LockModule>())
{
}

DevAPI_SerialLock2FPModule::DevAPI_SerialLock2FPModule(
	BaseAPIEx_SerialLockFPModule *transport, std::unique_ptr<RecvParser_LockModule> parser)
	: transport_(transport), parser_(std::move(parser))
{
}

DevAPI_SerialLock2FPModule::~DevAPI_SerialLock2FPModule() = default;

COSRet DevAPI_SerialLock2FPModule::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_FIRMWAREVERSION;
	return COS_OK;
}

COSRet DevAPI_SerialLock2FPModule::getDeviceInfo(void *handle, void *context, uint32_t flags,
						 _COSAPI_DevInfo *info)
{
	// The checks come in order: transport, then parser, then info. The first one missing picks the
	// error code, before any time-out is set or data is sent.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	if (!info)
		return COS_ARGUMENTBAD;
	_cosDeviceContext local;
	COSRet ret = timedContext(context, kVersionTimeoutMs, local);
	if (ret != COS_OK)
		return ret;
	uint32_t mask = 0;
	if ((ret = getSupportedDevInfo(&mask)) != COS_OK)
		return ret;
	// Any requested bit outside the supported mask fails the whole call. For example, flags of
	// 0x8000 with 0x10 set return COS_NOT_SUPPORTED with no I/O, and flags of 0 return OK.
	if (flags & ~mask)
		return COS_NOT_SUPPORTED;
	if (!(flags & COSAPI_DEVINFO_FIRMWAREVERSION))
		return COS_OK;

	/* The version command goes as one exchange, with the adapter's pauses. */
	CmdSet_LockModule request;
	CmdSet_LockModule reply;
	// A command packet to the broadcast address with no data. The reply buffer is reset before the
	// exchange, and a failure of either step returns at once.
	if ((ret = request.compose_package(PACKAGE_COMMAND, kBroadcastAddress, kCodeFirmwareVersion,
					   nullptr, 0)) != COS_OK ||
	    (ret = reply.resetInData()) != COS_OK)
		return ret;
	ProtocalParam_SerialLockFPModule param;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle), &local,
				      transport_->getActiveCryptParam(), nullptr, &param, &request,
				      &reply);
	if (ret != COS_OK)
		return ret;
	// A transport success can still carry an error code from the module, which is mapped here
	// before the text is used.
	if ((ret = RecvParser_LockModule::receiveData2COSRet(reply.getCode())) != COS_OK)
		return ret;
	const auto &text = reply.getPackageData();
	// The packet data, taken as the version text, is written into info by the shared helper, which
	// sets the result.
	return storeVersionText(text.data(), text.size(), *info);
}

COSRet DevAPI_SerialLock2FPModule::toLoader(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	// The mode is read from the first variable argument. Any mode but kToLoaderMode is refused
	// without I/O.
	const int mode = cosapi::fpdev::readToLoaderMode(list);
	va_end(list);
	if (mode != kToLoaderMode)
		return COS_ARGUMENTBAD;
	return fpModuleToLoader(handle, context);
}

COSRet DevAPI_SerialLock2FPModule::fpModuleToLoader(void *handle, void *context)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	_cosDeviceContext local;
	COSRet ret = timedContext(context, kToLoaderTimeoutMs, local);
	if (ret != COS_OK)
		return ret;
	// The loader-switch argument bytes come from the current module settings and go unchanged as
	// the data of the switch command.
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	ProtocalParam_SerialLockFPModule param;
	CmdSet_LockModule reply;
	return lockCommand(transport_, &param, handle, &local, kCodeToLoader,
			   settings.loaderArgumentV1.data(), settings.loaderArgumentV1.size(),
			   reply);
}

COSRet DevAPI_SerialLock2FPModule::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	// A typed null pointer, so the shared helper is chosen for this transport's parameter type and
	// sends without a protocol parameter.
	ProtocalParam_SerialLockFPModule *none = nullptr;
	// The first type is the set the packet is framed in; the second is the caller's requested
	// type, fixed to binary here.
	return lockRawCommand(transport_, none, handle, context,
			      COSAPI_CMDSET_BINARY, COSAPI_CMDSET_BINARY, args);
}

COSRet DevAPI_SerialLock2FPModule::sendCommandEx(void *handle, void *context,
						  _COSAPI_CMDSET_TYPE type, ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_SerialLockFPModule *none = nullptr;
	return lockRawCommand(transport_, none, handle, context,
			      COSAPI_CMDSET_BINARY, type, args);
}
