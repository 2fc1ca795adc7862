/*
 * Runs firmware download, erase and identity reads through a module's block boot loader, speaking
 * UKeyEx2 APDUs. Every APDU goes through exchange, which clears the reply, sends it through the
 * transport and maps the reply's status word with RecvParser_SKF. simple builds the header-only
 * commands the loader uses for queries and for the download's begin, end and finish steps.
 * updateFPModuleCOS calls them in a fixed order: begin, one APDU per image block, end, then
 * finish. The raw command entry points bypass this path and hand caller bytes to rawExchange.
 */
#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader2.h"

#include <cstring>

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx2.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderBlockImage.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::loaderwire;
using cosapi::loader::DownloadProgress;
using cosapi::loader::LoaderBlockImage;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::rawExchange;

namespace {

// getDeviceInfo answers exactly these two flags, each with its own APDU.
constexpr uint32_t kSupportedDevInfo = COSAPI_DEVINFO_SERIALNUMBER | COSAPI_DEVINFO_FEATUREWORD;

} /* namespace */

DevAPI_WBFFPLoader2::DevAPI_WBFFPLoader2(BaseAPIEx_WBFKey *transport)
	: DevAPI_WBFFPLoader2(transport, std::make_unique<RecvParser_SKF>())
{
}

DevAPI_WBFFPLoader2::DevAPI_WBFFPLoader2(BaseAPIEx_WBFKey *transport,
					 std::unique_ptr<RecvParser_SKF> parser)
	: transport_(transport), parser_(std::move(parser))
{
}

DevAPI_WBFFPLoader2::~DevAPI_WBFFPLoader2() = default;

COSRet DevAPI_WBFFPLoader2::exchange(void *handle, void *context, const CmdCryptParam *key,
				     const CmdSet_UKeyEx2 &request, CmdSet_UKeyEx2 &reply)
{
	// Checked here because every APDU of this class passes through this method.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	// Callers reuse one reply object across several exchanges; clearing it stops a short reply
	// from showing an earlier exchange's data.
	COSRet ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ProtocalParam_WBFKey param;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context), key, nullptr,
				      &param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	// The mapping is called on the class, not on parser_, so a null parser_ does not stop an
	// exchange once downloadReady or infoRequestReady has been passed.
	return RecvParser_SKF::receiveData2COSRet(reply.getStatusWord());
}

COSRet DevAPI_WBFFPLoader2::simple(void *handle, void *context, unsigned char ins,
				   unsigned char p1, CmdSet_UKeyEx2 &reply)
{
	CmdSet_UKeyEx2 request;
	// P2 is 0, there is no data field, and the length expected back is kLeAny.
	COSRet ret = request.compose(kCla, ins, p1, 0x00, kLeAny);
	if (ret != COS_OK)
		return ret;
	return exchange(handle, context, nullptr, request, reply);
}

COSRet DevAPI_WBFFPLoader2::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet DevAPI_WBFFPLoader2::getDeviceInfo(void *handle, void *context, uint32_t flags,
					  _COSAPI_DevInfo *info)
{
	// A failed check returns before any APDU is sent.
	COSRet ret = infoRequestReady(transport_, parser_.get(), flags, info);
	if (ret != COS_OK)
		return ret;

	// One reply object serves both queries; exchange clears it between them.
	CmdSet_UKeyEx2 reply;
	if (flags & COSAPI_DEVINFO_SERIALNUMBER) {
		ret = simple(handle, context, kInsSerialNumber, 0x00, reply);
		if (ret != COS_OK)
			return ret;
		cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
		// A reply shorter than kSerialNumberCopied is refused before the field is touched. A
		// longer one is cut to that many bytes.
		if (r.remaining() < kSerialNumberCopied)
			return COS_RECEIVE_DATA_INVALID;
		// The whole field is zeroed first, so any bytes past kSerialNumberCopied read as zero.
		std::memset(info->pbSerialNumber, 0, sizeof(info->pbSerialNumber));
		if (!r.bytes(info->pbSerialNumber, kSerialNumberCopied))
			return COS_RECEIVE_DATA_INVALID;
	}
	if (flags & COSAPI_DEVINFO_FEATUREWORD) {
		ret = simple(handle, context, kInsFeatureWord, 0x00, reply);
		if (ret != COS_OK)
			return ret;
		cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
		uint32_t word = 0;
		// The first four reply bytes read little-endian: 01 02 03 04 gives 0x04030201. Fewer than
		// four bytes is an invalid reply.
		if (!r.le32(word))
			return COS_RECEIVE_DATA_INVALID;
		info->featureWord = word;
	}
	return COS_OK;
}

// Any variadic arguments are ignored.
COSRet DevAPI_WBFFPLoader2::clearCOS(void *handle, void *context, ...)
{
	return clearLoaderCOS(handle, context);
}

COSRet DevAPI_WBFFPLoader2::clearLoaderCOS(void *handle, void *context)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_UKeyEx2 request;
	CmdSet_UKeyEx2 reply;
	// A four-byte header with no data and no expected length.
	COSRet ret = request.compose(kCla, kInsEraseFirmware, 0x00, 0x00);
	if (ret != COS_OK)
		return ret;
	/* The erase follows the connection's channel setting; a loader never
	 * arms one, so it normally goes plain. */
	return exchange(handle, context, transport_->getActiveCryptParam(), request, reply);
}

COSRet DevAPI_WBFFPLoader2::updateFPModuleCOS(void *handle, void *context,
					      const unsigned char *image, size_t length,
					      COSAPI_ProgressCallback callback, void *user)
{
	// Checked before the begin APDU, so a rejected image leaves the module untouched.
	COSRet ret = downloadReady(transport_, parser_.get(), image, length);
	if (ret != COS_OK)
		return ret;
	const DownloadProgress progress(callback, user, length);
	CmdSet_UKeyEx2 reply;
	// The loader is opened before any block; if it refuses, no data is sent.
	ret = simple(handle, context, kInsDownload, kP1DownloadBegin, reply);
	if (ret != COS_OK)
		return ret;

	LoaderBlockImage blocks(image, length);
	CmdSet_UKeyEx2 request;
	// atEnd is tested before next(), so an image whose blocks are used up sends no further APDU.
	// Progress is the offset of the block about to be sent.
	while (!blocks.atEnd()) {
		progress.report(blocks.offset());
		if ((ret = blocks.next()) != COS_OK)
			return ret;
		// Each block becomes the data field of one APDU marked with the block P1.
		if ((ret = request.compose(kCla, kInsDownload, kP1DownloadBlock, 0x00,
					   blocks.blockData(), blocks.blockDataLength())) != COS_OK)
			return ret;
		// The first refused block ends the download without the end or finish steps.
		if ((ret = exchange(handle, context, nullptr, request, reply)) != COS_OK)
			return ret;
	}

	// The finish APDU is sent only if the end APDU succeeded, because the || stops at the first
	// failure.
	if ((ret = simple(handle, context, kInsDownload, kP1DownloadEnd, reply)) != COS_OK ||
	    (ret = simple(handle, context, kInsDownloadFinish, 0x00, reply)) != COS_OK)
		return ret;
	// Only a fully accepted download reaches this.
	progress.finish();
	return COS_OK;
}

COSRet DevAPI_WBFFPLoader2::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	// The caller's bytes go out framed as a module-binary command.
	return rawExchange<CmdSet_SModuleBin>(transport_, handle, context, args);
}

COSRet DevAPI_WBFFPLoader2::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
					  ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	// type is read but does not choose the framing: every call goes out as a bin stream, with no
	// argument check here.
	return rawExchange<CmdSet_BinStream>(transport_, handle, context, args);
}
