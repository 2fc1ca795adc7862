/*
 * Runs firmware download through a module's text boot loader. After downloadReady accepts the
 * call, each line of the image is framed unchanged as a bin-stream request and sent through the
 * transport. The status byte read at a fixed offset of the reply is mapped by parser_, and the
 * first non-OK result stops the download. Progress is reported before each line and finished only
 * after the image ends cleanly. Device info is empty here, and the raw command entry points hand
 * caller bytes to rawExchange with a module-binary or bin-stream command set.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/LoaderTextImage.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::loaderwire;
using cosapi::loader::DownloadProgress;
using cosapi::loader::LoaderTextImage;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::rawExchange;

namespace {

// A mask of zero: this loader fills no _COSAPI_DevInfo field, so getDeviceInfo never talks to the
// device.
constexpr uint32_t kSupportedDevInfo = 0;

} /* namespace */

DevAPI_WBFFPLoader::DevAPI_WBFFPLoader(BaseAPIEx_WBFKey *transport)
	: DevAPI_WBFFPLoader(transport, std::make_unique<RecvParser_SModule>())
{
}

DevAPI_WBFFPLoader::DevAPI_WBFFPLoader(BaseAPIEx_WBFKey *transport,
				       std::unique_ptr<RecvParser_SModule> parser)
	: transport_(transport), parser_(std::move(parser))
{
}

DevAPI_WBFFPLoader::~DevAPI_WBFFPLoader() = default;

COSRet DevAPI_WBFFPLoader::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet DevAPI_WBFFPLoader::getDeviceInfo(void *, void *, uint32_t flags, _COSAPI_DevInfo *info)
{
	// No command is sent; the result is whatever infoRequestReady decides from the transport,
	// parser, flags and info.
	return infoRequestReady(transport_, parser_.get(), flags, info);
}

COSRet DevAPI_WBFFPLoader::updateFPModuleCOS(void *handle, void *context,
					     const unsigned char *image, size_t length,
					     COSAPI_ProgressCallback callback, void *user)
{
	// A rejected call returns here, before any progress is reported or any line is sent.
	COSRet ret = downloadReady(transport_, parser_.get(), image, length);
	if (ret != COS_OK)
		return ret;
	const DownloadProgress progress(callback, user, length);
	LoaderTextImage text(image, length);
	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	ProtocalParam_WBFKey param;
	for (;;) {
		// Reported before each line is read, so the last position reached in the loop is the start
		// of the final line; finish() marks completion.
		progress.report(text.consumed());
		bool end = false;
		// next() sets end once no line remains; a malformed line is returned as its error and
		// nothing of it is sent.
		ret = text.next(end);
		if (ret != COS_OK)
			return ret;
		if (end)
			break;

		// If compose fails, resetInData is not run. The reply is cleared each round so a shorter
		// reply cannot leave the previous line's bytes behind.
		if ((ret = request.compose(text.lineData(), text.lineLength())) != COS_OK ||
		    (ret = reply.resetInData()) != COS_OK)
			return ret;
		// Both CmdCryptParam arguments are null, so lines go without a channel key; param is one
		// object reused for every line.
		ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
					      static_cast<const _cosDeviceContext *>(context),
					      nullptr, nullptr, &param, &request, &reply);
		if (ret != COS_OK)
			return ret;

		/* The reply is a module frame; a reply too short to hold its
		 * status byte is no answer. */
		cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
		uint8_t status = 0;
		// seek fails when the reply is shorter than the offset, and u8 fails when no byte sits at
		// it; either case is an invalid reply, not a zero status.
		if (!r.seek(kLineReplyStatusOffset) || !r.u8(status))
			return COS_RECEIVE_DATA_INVALID;
		// The first line the module refuses ends the download; later lines are not sent and
		// finish() is not called.
		ret = parser_->receiveData2COSRet(status);
		if (ret != COS_OK)
			return ret;
	}
	// Reached only when every line was sent and accepted.
	progress.finish();
	return COS_OK;
}

COSRet DevAPI_WBFFPLoader::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	// The arguments are read into a value before va_end, so nothing touches the list afterwards.
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	// The caller's bytes go out framed as a module-binary command.
	return rawExchange<CmdSet_SModuleBin>(transport_, handle, context, args);
}

COSRet DevAPI_WBFFPLoader::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
					 ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	// A null transport, request or output-length pointer is rejected before the type is looked at,
	// so nothing is sent.
	if (!transport_ || !args.data || !args.outLength)
		return COS_BASEAPI_INVALID;
	// Type BINARY uses the module-binary framing and RAW the plain bin stream; any other type is
	// NOT_SUPPORTED without sending.
	if (type == COSAPI_CMDSET_BINARY)
		return rawExchange<CmdSet_SModuleBin>(transport_, handle, context, args);
	if (type == COSAPI_CMDSET_RAW)
		return rawExchange<CmdSet_BinStream>(transport_, handle, context, args);
	return COS_NOT_SUPPORTED;
}
