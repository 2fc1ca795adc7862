/*
 * Talks to the M630 boot loader through two adapters on one port. The RWB line adapter is given by
 * the caller and not owned; it carries the text download, the baud switch and raw commands. The
 * module adapter is created and owned here; it carries the feature query and the packet update.
 * Both send through the caller's handle and context. Every image is checked whole before its first
 * send, and the first failing command ends the operation. Progress finishes only after the last
 * command succeeds.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialM630Loader.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialRWB.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_RWBBinCmd.h"
#include "COSAPI/CommandChannel/CmdSet_RWBTextCmd.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialRWB.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderPacketImage.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"
#include "COSAPI/DeviceAPI/Loader/RWBTextImage.h"
#include "COSAPI/DeviceAPI/Loader/RecordImageWire.h"
#include "COSAPI/DeviceAPI/Loader/SerialLoaderRoad.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::recordwire;
using cosapi::loader::DownloadProgress;
using cosapi::loader::LoaderPacket;
using cosapi::loader::LoaderPacketImage;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::RWBTextImage;
using cosapi::loader::rawExchangeOn;
using cosapi::loader::serialModuleCommand;

namespace {

/* download: image, length, callback, user pointer. */
struct DownloadArgs {
	// Filled from the variable arguments in the same order as they are read.
	const unsigned char *image;
	size_t length;
	COSAPI_ProgressCallback callback;
	void *user;
};

} /* namespace */

DevAPI_SerialM630Loader::DevAPI_SerialM630Loader(BaseAPIEx_SerialRWB *transport)
	: DevAPI_SerialM630Loader(transport, std::make_unique<RecvParser_SModule>())
{
}

// The module adapter is a new, separate object built here; it is not the RWB transport.
DevAPI_SerialM630Loader::DevAPI_SerialM630Loader(BaseAPIEx_SerialRWB *transport,
						 std::unique_ptr<RecvParser_SModule> parser)
	: transport_(transport), parser_(std::move(parser)),
	  module_(std::make_unique<BaseAPIEx_SerialFPModule>())
{
}

DevAPI_SerialM630Loader::~DevAPI_SerialM630Loader() = default;

COSRet DevAPI_SerialM630Loader::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_FEATUREWORD;
	return COS_OK;
}

COSRet DevAPI_SerialM630Loader::getDeviceInfo(void *handle, void *context, uint32_t flags,
					      _COSAPI_DevInfo *info)
{
	// The RWB transport is not checked here, because the query goes through module_.
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	// Once this check passes, the chip is queried no matter which flags were set.
	COSRet ret = requestedInfoSupported(flags, info);
	if (ret != COS_OK)
		return ret;
	CmdSet_SModule reply;
	ret = serialModuleCommand<ProtocalParam_SerialFPModule>(
		module_.get(), handle, static_cast<const _cosDeviceContext *>(context),
		kModuleCommand, kM630FeatureRequest, sizeof(kM630FeatureRequest), reply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint32_t word = 0;
	// A little-endian 32-bit word replaces featureWord whole. For example, reply bytes 01 02 03 04
	// store 0x04030201. A reply shorter than 4 bytes is invalid.
	if (!r.le32(word))
		return COS_RECEIVE_DATA_INVALID;
	info->featureWord = word;
	return COS_OK;
}

COSRet DevAPI_SerialM630Loader::initdevice(void *, void *, const unsigned char *path,
					   size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_SerialM630Loader::updateFPModuleCOS(void *handle, void *context,
						  const unsigned char *image, size_t length,
						  COSAPI_ProgressCallback callback, void *user)
{
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	// A null image is accepted only with length 0; such an image is still checked and queried like
	// any other.
	if (!image && length)
		return COS_ARGUMENTBAD;
	LoaderPacketImage packets(image, length);
	COSRet ret = packets.check();
	if (ret != COS_OK)
		return ret;

	const auto *ctx = static_cast<const _cosDeviceContext *>(context);
	CmdSet_SModule reply;
	ret = serialModuleCommand<ProtocalParam_SerialFPModule>(
		module_.get(), handle, ctx, kModuleCommand, kResumeQuery, sizeof(kResumeQuery), reply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint16_t held = 0;
	// The reply must reach kM630ReplyMinimum bytes and begin with a big-endian count. Bytes 00 03
	// give held = 3.
	if (reply.getResponseLength() < kM630ReplyMinimum || !r.be16(held))
		return COS_RECEIVE_DATA_INVALID;

	/* A chip that holds more packets than the image has needs none of it. */
	const DownloadProgress progress(callback, user, length);
	LoaderPacket packet;
	// Held packets are still parsed, so a malformed early packet fails the call, and progress is
	// reported for them. With held = 3, sending starts at the fourth packet.
	for (uint16_t i = 0; i < held && !packets.atEnd(); ++i) {
		progress.report(packets.offset());
		if ((ret = packets.next(packet)) != COS_OK)
			return ret;
	}
	while (!packets.atEnd()) {
		progress.report(packets.offset());
		if ((ret = packets.next(packet)) != COS_OK)
			return ret;
		// Each packet's own command byte is sent, and empty data goes as a null pointer. One reply
		// object is reused for every packet.
		ret = serialModuleCommand<ProtocalParam_SerialFPModule>(
			module_.get(), handle, ctx, packet.command,
			packet.dataLength ? packet.data : nullptr, packet.dataLength, reply);
		if (ret != COS_OK)
			return ret;
	}
	progress.finish();
	return COS_OK;
}

COSRet DevAPI_SerialM630Loader::downloadCOS(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	DownloadArgs args;
	// The caller must pass exactly these types in this order. A length not passed as size_t is
	// read wrongly.
	args.image = va_arg(list, const unsigned char *);
	args.length = va_arg(list, size_t);
	args.callback = va_arg(list, COSAPI_ProgressCallback);
	args.user = va_arg(list, void *);
	va_end(list);
	return downloadCOSFile(handle, context, args.image, args.length, args.callback, args.user);
}

COSRet DevAPI_SerialM630Loader::downloadCOSFile(void *handle, void *context,
						const unsigned char *image, size_t length,
						COSAPI_ProgressCallback callback, void *user)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!image && length)
		return COS_ARGUMENTBAD;
	// The whole text image is validated before the first line is sent.
	RWBTextImage lines(image, length);
	COSRet ret = lines.check();
	if (ret != COS_OK)
		return ret;
	const DownloadProgress progress(callback, user, length);
	for (;;) {
		progress.report(lines.offset());
		bool end = false;
		const unsigned char *text = nullptr;
		size_t textLength = 0;
		// next reports the end through end and returns OK. Only an error return stops the loop
		// with that error.
		if ((ret = lines.next(end, text, textLength)) != COS_OK)
			return ret;
		if (end)
			break;
		CmdSet_RWBTextCmd request;
		CmdSet_RWBTextCmd reply;
		// A fresh request and reply are composed for each line. The reply's status word is mapped
		// through the SKF parser, so a transport success can still fail here.
		if ((ret = request.compose(text, textLength)) != COS_OK ||
		    (ret = reply.resetInData()) != COS_OK)
			return ret;
		ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
					      static_cast<const _cosDeviceContext *>(context),
					      nullptr, nullptr, nullptr, &request, &reply);
		if (ret != COS_OK)
			return ret;
		if ((ret = RecvParser_SKF::receiveData2COSRet(reply.getStatusWord())) != COS_OK)
			return ret;
	}
	progress.finish();
	return COS_OK;
}

COSRet DevAPI_SerialM630Loader::switchSerialParameter(void *handle, void *context,
						       uint32_t baudRate, unsigned char,
						       unsigned char, unsigned char, unsigned char)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// Only kM630Baud is accepted. The bytes sent are the fixed kSwitchTo115200 request, whatever
	// the other arguments are.
	if (baudRate != kM630Baud)
		return COS_ARGUMENTBAD;
	CmdSet_RWBBinCmd request;
	CmdSet_RWBBinCmd reply;
	COSRet ret = request.compose(kSwitchTo115200, sizeof(kSwitchTo115200));
	if (ret != COS_OK || (ret = reply.resetInData()) != COS_OK)
		return ret;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context), nullptr,
				      nullptr, nullptr, &request, &reply);
	if (ret != COS_OK)
		return ret;
	return RecvParser_SKF::receiveData2COSRet(reply.getStatusWord());
}

COSRet DevAPI_SerialM630Loader::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	// sendCommand frames both sides as a plain byte stream and ignores any command-set type.
	return rawExchangeOn(transport_, static_cast<ProtocalParam_SerialRWB *>(nullptr), handle,
			     context, request, reply, args);
}

COSRet DevAPI_SerialM630Loader::sendCommandEx(void *handle, void *context,
					       _COSAPI_CMDSET_TYPE type, ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_SerialRWB *none = nullptr;
	// Binary uses module-binary framing and raw uses a plain byte stream. Any other type gives
	// COS_NOT_SUPPORTED after the arguments are read, with no I/O.
	if (type == COSAPI_CMDSET_BINARY) {
		CmdSet_SModuleBin request;
		CmdSet_SModuleBin reply;
		return rawExchangeOn(transport_, none, handle, context, request, reply, args);
	}
	if (type == COSAPI_CMDSET_RAW) {
		CmdSet_BinStream request;
		CmdSet_BinStream reply;
		return rawExchangeOn(transport_, none, handle, context, request, reply, args);
	}
	return COS_NOT_SUPPORTED;
}
