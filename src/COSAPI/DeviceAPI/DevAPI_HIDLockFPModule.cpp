/*
 * Drives the lock-type fingerprint module over the HID adapter with CmdSet_UKey APDUs of class
 * kHidCla. The firmware version read, the user-application erase and the boot-loader switch each
 * compose one request and pass it to exchange. exchange sends it with RV817 framing and the
 * adapter's active crypt parameter, then maps the status word. Raw commands skip that mapping:
 * their arguments are read from the variadic list and handed to rawExchangeOn with a command-set
 * object chosen by type. The adapter pointer is not owned and may be null; exchange and the named
 * commands then return COS_BASEAPI_INVALID.
 */
#include "COSAPI/DeviceAPI/DevAPI_HIDLockFPModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_RV817.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/LockModuleDevWire.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/TimedContext.h"
#include "COSAPI/DeviceAPI/Loader/VersionText.h"

using namespace cosapi::lockdev;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::rawExchangeOn;
using cosapi::loader::storeVersionText;
using cosapi::loader::timedContext;

namespace {

/* Le 0: whatever the module has. */
constexpr size_t kLeAny = 0;

} /* namespace */

// Delegates with a freshly made SKF parser, so an object built this way always holds one.
DevAPI_HIDLockFPModule::DevAPI_HIDLockFPModule(BaseAPIEx_HIDKey *transport)
	: DevAPI_HIDLockFPModule(transport, std::make_unique<RecvParser_SKF>())
{
}

DevAPI_HIDLockFPModule::DevAPI_HIDLockFPModule(BaseAPIEx_HIDKey *transport,
					       std::unique_ptr<RecvParser_SKF> parser)
	: transport_(transport), parser_(std::move(parser))
{
}

DevAPI_HIDLockFPModule::~DevAPI_HIDLockFPModule() = default;

COSRet DevAPI_HIDLockFPModule::exchange(void *handle, const _cosDeviceContext *context,
					const CmdSet_UKey &request, CmdSet_UKey &reply)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// The reply is reset before the send; if the reset fails, nothing goes to the device.
	COSRet ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	// A fresh RV817 record for each exchange sets the module's report layout, so no record from an
	// earlier call carries over.
	ProtocalParam_RV817 param;
	// The adapter's active crypt parameter is passed through, so the APDU follows whatever channel
	// setting the connection has at that moment.
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle), context,
				      transport_->getActiveCryptParam(), nullptr, &param, &request,
				      &reply);
	if (ret != COS_OK)
		return ret;
	// A successful transfer can still fail here when the module's status word maps to an error
	// code.
	return RecvParser_SKF::receiveData2COSRet(reply.getStatusWord());
}

COSRet DevAPI_HIDLockFPModule::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_FIRMWAREVERSION;
	return COS_OK;
}

COSRet DevAPI_HIDLockFPModule::getDeviceInfo(void *handle, void *context, uint32_t flags,
					     _COSAPI_DevInfo *info)
{
	// A failure from infoRequestReady is returned before any APDU is sent.
	COSRet ret = infoRequestReady(transport_, parser_.get(), flags, info);
	if (ret != COS_OK)
		return ret;
	// The firmware version is the only field this class fills, so a request without that flag
	// succeeds with nothing read.
	if (!(flags & COSAPI_DEVINFO_FIRMWAREVERSION))
		return COS_OK;
	CmdSet_UKey request;
	CmdSet_UKey reply;
	if ((ret = request.compose(kHidCla, kHidInsFirmwareVersion, 0x00, 0x00, kLeAny)) != COS_OK)
		return ret;
	if ((ret = exchange(handle, static_cast<const _cosDeviceContext *>(context), request,
			    reply)) != COS_OK)
		return ret;
	// The reply data becomes the version text in info; exchange has already turned a failing
	// status word into an error.
	return storeVersionText(reply.getResponseData(), reply.getResponseLength(), *info);
}

// Any variadic arguments are ignored.
COSRet DevAPI_HIDLockFPModule::clearCOS(void *handle, void *context, ...)
{
	return clearUserCOS(handle, context);
}

COSRet DevAPI_HIDLockFPModule::clearUserCOS(void *handle, void *context)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_UKey request;
	CmdSet_UKey reply;
	COSRet ret = request.compose(kHidCla, kHidInsErase, 0x00, 0x00, kLeAny);
	if (ret != COS_OK)
		return ret;
	return exchange(handle, static_cast<const _cosDeviceContext *>(context), request, reply);
}

COSRet DevAPI_HIDLockFPModule::toLoader(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	// Any selector other than kToLoaderMode is refused before the device is touched.
	const int mode = cosapi::fpdev::readToLoaderMode(list);
	va_end(list);
	if (mode != kToLoaderMode)
		return COS_ARGUMENTBAD;
	return fpModuleToLoader(handle, context);
}

COSRet DevAPI_HIDLockFPModule::fpModuleToLoader(void *handle, void *context)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	_cosDeviceContext local;
	// local is built from the caller's context and kToLoaderTimeoutMs, so the switch gets its own
	// timeout and the caller's context is not changed; a failure here sends nothing.
	COSRet ret = timedContext(context, kToLoaderTimeoutMs, local);
	if (ret != COS_OK)
		return ret;
	CmdSet_UKey request;
	CmdSet_UKey reply;
	// The body is kLoaderTag, with its length taken by sizeof, so the array's full declared size
	// goes out.
	if ((ret = request.compose(kHidCla, kHidInsToLoader, 0x00, 0x00, kLoaderTag,
				   sizeof(kLoaderTag))) != COS_OK)
		return ret;
	return exchange(handle, &local, request, reply);
}

COSRet DevAPI_HIDLockFPModule::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_RV817 param;
	// The UKeyBin objects carry the caller's ready APDU bytes unchanged.
	CmdSet_UKeyBin request;
	CmdSet_UKeyBin reply;
	return rawExchangeOn(transport_, &param, handle, context, request, reply, args);
}

COSRet DevAPI_HIDLockFPModule::sendCommandEx(void *handle, void *context,
					      _COSAPI_CMDSET_TYPE type, ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_RV817 param;
	// The type picks the command-set class that frames the bytes; every case uses the same RV817
	// record and the arguments read above.
	switch (type) {
	case COSAPI_CMDSET_BINARY: {
		CmdSet_SModuleBin request;
		CmdSet_SModuleBin reply;
		return rawExchangeOn(transport_, &param, handle, context, request, reply, args);
	}
	case COSAPI_CMDSET_RAW: {
		CmdSet_BinStream request;
		CmdSet_BinStream reply;
		return rawExchangeOn(transport_, &param, handle, context, request, reply, args);
	}
	case COSAPI_CMDSET_LOCKPACKET: {
		CmdSet_LockModuleBin request;
		CmdSet_LockModuleBin reply;
		return rawExchangeOn(transport_, &param, handle, context, request, reply, args);
	}
	default:
		// Any other type is refused without sending anything.
		return COS_NOT_SUPPORTED;
	}
}
