/*
 * Downloads firmware through a sensor's boot ROM and also passes raw commands through.
 * downloadFPModuleCOS checks the ROM status, erases the flash area, writes the image chunk by
 * chunk and sends the run command, each through the private exchange helper, which can require a
 * two-byte zero confirmation. downloadCOS only unpacks its variadic arguments into that call, and
 * progress reaches the caller's callback through DownloadProgress.
 */
#include "COSAPI/DeviceAPI/DevAPI_USBZediBootLoader.h"

#include <algorithm>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceAPI/Loader/BootRomWire.h"
#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/ModuleRawCommand.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::bootrom;
using cosapi::loader::DownloadProgress;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::moduleRawCommand;

DevAPI_USBZediBootLoader::DevAPI_USBZediBootLoader(BaseAPIEx_WBFKey *transport)
	: transport_(transport)
{
}

DevAPI_USBZediBootLoader::~DevAPI_USBZediBootLoader() = default;

COSRet DevAPI_USBZediBootLoader::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_USBZediBootLoader::getDeviceInfo(void *, void *, uint32_t flags,
					       _COSAPI_DevInfo *info)
{
	// The transport and info are checked even though neither is used, so a call without them fails
	// before the flag test.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!info)
		return COS_ARGUMENTBAD;
	return flags ? COS_NOT_SUPPORTED : COS_OK;
}

COSRet DevAPI_USBZediBootLoader::exchange(void *handle, void *context,
					  const unsigned char *command, size_t length, bool check)
{
	CmdSet_PureBinStream request;
	CmdSet_PureBinStream reply;
	COSRet ret = request.compose(command, length);
	if (ret != COS_OK || (ret = reply.resetInData()) != COS_OK)
		return ret;
	ProtocalParam_WBFKey param;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context), nullptr,
				      nullptr, &param, &request, &reply);
	if (ret != COS_OK || !check)
		return ret;
	/* A reply too short to carry the two zero bytes confirms nothing. */
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint16_t confirm = 0xFFFF;
	// confirm starts non-zero so that a failed read cannot pass as a confirmation. The bytes are
	// read big-endian, but only zero is accepted, so byte order makes no difference.
	if (!r.be16(confirm) || confirm != 0)
		return COS_DEV_RUN_COMMAND_FAIL;
	return COS_OK;
}

COSRet DevAPI_USBZediBootLoader::downloadCOS(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const unsigned char *image = va_arg(list, const unsigned char *);
	const size_t length = va_arg(list, size_t);
	const COSAPI_ProgressCallback callback = va_arg(list, COSAPI_ProgressCallback);
	void *user = va_arg(list, void *);
	va_end(list);
	return downloadFPModuleCOS(handle, context, image, length, callback, user);
}

COSRet DevAPI_USBZediBootLoader::downloadFPModuleCOS(void *handle, void *context,
						     const unsigned char *image, size_t length,
						     COSAPI_ProgressCallback callback, void *user)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	/* The image must fit the erased flash area before anything is sent. */
	if (!image && length)
		return COS_ARGUMENTBAD;
	// An image of exactly kFlashSize bytes is accepted. A null image with length 0 also passes and
	// writes a single empty chunk.
	if (length > kFlashSize)
		return COS_DATA_LEN_ERROR;

	const DownloadProgress progress(callback, user, length);
	progress.report(0);
	const unsigned char status[1] = { kStatus };
	// The status query comes first, so an unready ROM fails the download before the flash is
	// erased.
	COSRet ret = exchange(handle, context, status, sizeof(status), true);
	if (ret != COS_OK)
		return ret;
	unsigned char erase[kEraseLength] = {};
	// The ByteWriter results are not checked here, so kEraseLength must hold at least the nine
	// bytes written: opcode, then the 32-bit start and size.
	cosapi::ByteWriter e(erase, sizeof(erase));
	e.u8(kErase);
	e.le32(kFlashStart);
	e.le32(kFlashSize);
	if ((ret = exchange(handle, context, erase, sizeof(erase), true)) != COS_OK)
		return ret;

	std::vector<unsigned char> frame(kWriteHeader + kChunk);
	uint32_t address = kFlashStart;
	size_t offset = 0;
	for (;;) {
		// With 4096-byte chunks, a 10000-byte image writes 4096, 4096 and 1808 bytes. An exact
		// multiple such as 8192 writes 4096, 4096 and then an empty closing chunk.
		const size_t chunk = std::min(kChunk, length - offset);
		cosapi::ByteWriter w(frame.data(), frame.size());
		// Write frame: opcode, little-endian address, flag, little-endian chunk length, two zero
		// bytes, then the data. Any overflow of the frame buffer ends the download with
		// DATA_LEN_ERROR.
		if (!w.u8(kWrite) || !w.le32(address) || !w.u8(kWriteFlag) ||
		    !w.le16(static_cast<uint16_t>(chunk)) || !w.fill(0x00, 2) ||
		    !w.bytes(image ? image + offset : nullptr, chunk))
			return COS_DATA_LEN_ERROR;
		if ((ret = exchange(handle, context, frame.data(), w.size(), true)) != COS_OK)
			return ret;
		/* The closing write carries what is left of the image (possibly
		 * nothing); full chunks are followed by a report. */
		if (chunk < kChunk)
			break;
		address += static_cast<uint32_t>(chunk);
		offset += chunk;
		progress.report(offset);
	}

	const unsigned char run[2] = { kRun, kRunArgument };
	(void)exchange(handle, context, run, sizeof(run), false);
	progress.finish();
	return COS_OK;
}

COSRet DevAPI_USBZediBootLoader::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_WBFKey param;
	// Without a type, the command goes out as a binary module frame.
	return moduleRawCommand(transport_, &param, handle, context, COSAPI_CMDSET_BINARY, args);
}

COSRet DevAPI_USBZediBootLoader::sendCommandEx(void *handle, void *context,
					       _COSAPI_CMDSET_TYPE type, ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_WBFKey param;
	return moduleRawCommand(transport_, &param, handle, context, type, args);
}
