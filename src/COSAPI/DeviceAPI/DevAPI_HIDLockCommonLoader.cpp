/*
 * Device API of a HID loader whose only device information is the firmware version, fetched by a
 * version APDU in the little-endian command set. updateFPModuleCOS hands the image to
 * EncryptedBlockUpdate, which calls back once per command; the callback here sends each one as raw
 * bytes and reads the status word from the reply's tail. Every send uses a local context built by
 * timedContext with kCommandTimeoutMs, and both raw send forms go through moduleRawCommand.
 */
#include "COSAPI/DeviceAPI/DevAPI_HIDLockCommonLoader.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/DeviceAPI/Loader/EncryptedBlockUpdate.h"
#include "COSAPI/DeviceAPI/Loader/EncryptedBlockWire.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/ModuleRawCommand.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"
#include "COSAPI/DeviceAPI/Loader/TimedContext.h"
#include "COSAPI/DeviceAPI/Loader/VersionText.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::blockwire;
using cosapi::loader::EncryptedBlockUpdate;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::moduleRawCommand;
using cosapi::loader::storeVersionText;
using cosapi::loader::timedContext;

DevAPI_HIDLockCommonLoader::DevAPI_HIDLockCommonLoader(BaseAPIEx_HIDKey *transport)
	: DevAPI_HIDLockCommonLoader(transport, std::make_unique<RecvParser_SKF>())
{
}

// parser_ may be null; updateFPModuleCOS then fails with RECVPARSER_INVALID.
DevAPI_HIDLockCommonLoader::DevAPI_HIDLockCommonLoader(BaseAPIEx_HIDKey *transport,
						       std::unique_ptr<RecvParser_SKF> parser)
	: transport_(transport), parser_(std::move(parser))
{
}

DevAPI_HIDLockCommonLoader::~DevAPI_HIDLockCommonLoader() = default;

COSRet DevAPI_HIDLockCommonLoader::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_FIRMWAREVERSION;
	return COS_OK;
}

COSRet DevAPI_HIDLockCommonLoader::getDeviceInfo(void *handle, void *context, uint32_t flags,
						 _COSAPI_DevInfo *info)
{
	COSRet ret = infoRequestReady(transport_, parser_.get(), flags, info);
	if (ret != COS_OK)
		return ret;
	_cosDeviceContext local;
	// The timed context is built before the flag test, so a context it rejects fails the call even
	// when no version is asked for.
	if ((ret = timedContext(context, kCommandTimeoutMs, local)) != COS_OK)
		return ret;
	// Without the version flag nothing is sent.
	if (!(flags & COSAPI_DEVINFO_FIRMWAREVERSION))
		return COS_OK;

	CmdSet_UKeyEx_LittleEndian request;
	CmdSet_UKeyEx_LittleEndian reply;
	if ((ret = request.compose(kCla, kInsVersion, 0x00, 0x00, size_t{ 0 })) != COS_OK ||
	    (ret = reply.resetInData()) != COS_OK)
		return ret;
	ProtocalParam_HIDKey param;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle), &local, nullptr, nullptr,
				      &param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	// The status check uses the static parser call, not parser_.
	if ((ret = RecvParser_SKF::receiveData2COSRet(reply.getStatusWord())) != COS_OK)
		return ret;
	return storeVersionText(reply.getResponseData(), reply.getResponseLength(), *info);
}

COSRet DevAPI_HIDLockCommonLoader::initdevice(void *, void *, const unsigned char *path,
					      size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_HIDLockCommonLoader::updateFPModuleCOS(void *handle, void *context,
						     const unsigned char *image, size_t length,
						     COSAPI_ProgressCallback callback, void *user)
{
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	if (!transport_)
		return COS_BASEAPI_INVALID;
	_cosDeviceContext local;
	COSRet ret = timedContext(context, kCommandTimeoutMs, local);
	if (ret != COS_OK)
		return ret;
	return EncryptedBlockUpdate::run(
		image, length, callback, user, [&](const unsigned char *command, size_t n) {
			CmdSet_BinStream request;
			CmdSet_BinStream reply;
			COSRet r = request.compose(command, n);
			if (r != COS_OK || (r = reply.resetInData()) != COS_OK)
				return r;
			ProtocalParam_HIDKey param;
			r = transport_->sendCommand(static_cast<DevHandle *>(handle), &local, nullptr,
						    nullptr, &param, &request, &reply);
			if (r != COS_OK)
				return r;
			/* The status word is the reply's last two bytes. */
			cosapi::ByteReader tail(reply.getResponseData(), reply.getResponseLength());
			uint16_t status = 0;
			// A reply ending in 90 00 gives status 0x9000 from its last two bytes; one shorter
			// than two bytes is RECEIVE_DATA_INVALID.
			if (reply.getResponseLength() < 2 || !tail.seek(reply.getResponseLength() - 2) ||
			    !tail.be16(status))
				return static_cast<COSRet>(COS_RECEIVE_DATA_INVALID);
			return RecvParser_SKF::receiveData2COSRet(status);
		});
}

COSRet DevAPI_HIDLockCommonLoader::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_HIDKey param;
	// The plain form always uses the raw command-set type; sendCommandEx passes the caller's type
	// on.
	return moduleRawCommand(transport_, &param, handle, context, COSAPI_CMDSET_RAW, args);
}

COSRet DevAPI_HIDLockCommonLoader::sendCommandEx(void *handle, void *context,
						  _COSAPI_CMDSET_TYPE type, ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_HIDKey param;
	return moduleRawCommand(transport_, &param, handle, context, type, args);
}
