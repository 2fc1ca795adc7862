/*
 * Replays a fingerprint-module firmware image record by record over the module transport, reads
 * the loader's feature byte and passes raw commands through. The image is checked whole before
 * anything is sent. Each record then goes as the data of one module command, with a local context
 * carrying the record time-out. Progress is reported at each record's offset. The transport is not
 * owned; the parser is owned and only handed to the shared readiness checks.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialFPLoader.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRecordImage.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"
#include "COSAPI/DeviceAPI/Loader/RecordImageWire.h"
#include "COSAPI/DeviceAPI/Loader/SerialBlockLoader.h"
#include "COSAPI/DeviceAPI/Loader/SerialLoaderRoad.h"
#include "COSAPI/DeviceAPI/Loader/TimedContext.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::recordwire;
using cosapi::loader::DownloadProgress;
using cosapi::loader::LoaderRecord;
using cosapi::loader::LoaderRecordImage;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::serialModuleCommand;
using cosapi::loader::timedContext;
using Raw = cosapi::loader::SerialBlockLoader<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;

DevAPI_SerialFPLoader::DevAPI_SerialFPLoader(BaseAPIEx_SerialFPModule *transport)
	: DevAPI_SerialFPLoader(transport, std::make_unique<RecvParser_SModule>())
{
}

DevAPI_SerialFPLoader::DevAPI_SerialFPLoader(BaseAPIEx_SerialFPModule *transport,
					     std::unique_ptr<RecvParser_SModule> parser)
	: transport_(transport), parser_(std::move(parser))
{
}

DevAPI_SerialFPLoader::~DevAPI_SerialFPLoader() = default;

COSRet DevAPI_SerialFPLoader::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_FEATUREWORD;
	return COS_OK;
}

COSRet DevAPI_SerialFPLoader::getDeviceInfo(void *handle, void *context, uint32_t flags,
					    _COSAPI_DevInfo *info)
{
	// The shared check runs on the transport, parser, flags and info before any I/O; if it fails,
	// nothing is sent.
	COSRet ret = infoRequestReady(transport_, parser_.get(), flags, info);
	if (ret != COS_OK)
		return ret;
	// Flags without the feature bit return OK without talking to the module, and info is left
	// untouched.
	if (!(flags & COSAPI_DEVINFO_FEATUREWORD))
		return COS_OK;
	CmdSet_SModule reply;
	// Unlike the record download, this request uses the caller's context as given, without a timed
	// local copy.
	ret = serialModuleCommand<ProtocalParam_SerialFPModule>(
		transport_, handle, static_cast<const _cosDeviceContext *>(context), kModuleCommand,
		kFeatureRequest, sizeof(kFeatureRequest), reply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint8_t first = 0;
	// An empty reply has no first byte and gives COS_RECEIVE_DATA_INVALID.
	if (!r.u8(first))
		return COS_RECEIVE_DATA_INVALID;
	// The first byte plus one wraps at 8 bits: 0x0A stores 0x0B and 0xFF stores 0x00. Only the low
	// byte is replaced, so 0x12345600 with first byte 0x0A becomes 0x1234560B.
	const uint8_t low = static_cast<uint8_t>(first + 1);
	info->featureWord = (info->featureWord & ~0xFFu) | low;
	return COS_OK;
}

COSRet DevAPI_SerialFPLoader::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_SerialFPLoader::downloadCOS(void *, void *, ...)
{
	// No I/O happens here; the only failure is a missing transport.
	return transport_ ? COS_OK : COS_BASEAPI_INVALID;
}

COSRet DevAPI_SerialFPLoader::updateFPModuleCOS(void *handle, void *context,
						const unsigned char *image, size_t length,
						COSAPI_ProgressCallback callback, void *user)
{
	COSRet ret = downloadReady(transport_, parser_.get(), image, length);
	if (ret != COS_OK)
		return ret;
	// The local context is built from the caller's context with the record time-out, and every
	// record below is sent with it.
	_cosDeviceContext local;
	if ((ret = timedContext(context, kSerialRecordTimeoutMs, local)) != COS_OK)
		return ret;
	// The total is the image length, so progress runs from offset 0 to length. finish is reached
	// only when every record has succeeded.
	const DownloadProgress progress(callback, user, length);
	LoaderRecordImage records(image, length);
	/* The module frame's length field counts the command byte and the record. */
	if ((ret = records.check(kMaxFrameBody - 1)) != COS_OK)
		return ret;
	// The first failing record or reply ends the replay, and the records before it stay sent. Each
	// record's bytes go unchanged as the data of kModuleCommand.
	while (!records.atEnd()) {
		progress.report(records.offset());
		LoaderRecord record;
		if ((ret = records.next(record)) != COS_OK)
			return ret;
		CmdSet_SModule reply;
		ret = serialModuleCommand<ProtocalParam_SerialFPModule>(
			transport_, handle, &local, kModuleCommand, record.bytes, record.length, reply);
		if (ret != COS_OK)
			return ret;
	}
	progress.finish();
	return COS_OK;
}

COSRet DevAPI_SerialFPLoader::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	// sendCommand always asks for the binary command set. sendCommandEx below passes the caller's
	// type, and the shared raw path decides which types it takes.
	return Raw::raw(transport_, handle, context, COSAPI_CMDSET_BINARY, args);
}

COSRet DevAPI_SerialFPLoader::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
					     ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	return Raw::raw(transport_, handle, context, type, args);
}
