/*
 * Drives a chip's ROM loader over the Serial 7361 transport to download a firmware image. Each ROM
 * operation goes through command(), which builds a frame with compose_cmd, sends it as a raw byte
 * stream under a timed copy of the context, and unwraps the reply body with parse_cmd_recv.
 * confirmed() adds the rule that a successful operation returns no body. downloadCOSFile orders
 * the steps: write the boot configuration to RAM, erase pages, program the image in chunks,
 * compare the chip's digest of the written range with the host's, then load, enable and check the
 * start routine and reset. baseAddress_, set by setBaseAddress, decides where the image goes.
 */
#include "COSAPI/DeviceAPI/DevAPI_Serial7361Loader.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/BaseAPIEx_Serial7361.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_Serial7361.h"
#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"
#include "COSAPI/DeviceAPI/Loader/ImageDigest.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/LoaderSettings.h"
#include "COSAPI/DeviceAPI/Loader/Rom7361Frame.h"
#include "COSAPI/DeviceAPI/Loader/Rom7361Wire.h"
#include "COSAPI/DeviceAPI/Loader/TimedContext.h"
#include "COSAPI/DeviceAPI/Loader/VersionText.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"

using namespace cosapi::rom7361;
using cosapi::loader::DownloadProgress;
using cosapi::loader::LoaderSettings;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::rawExchangeOn;
using cosapi::loader::storeVersionText;
using cosapi::loader::timedContext;

// Downloads go to kDefaultDownloadBase until setBaseAddress changes baseAddress_.
DevAPI_Serial7361Loader::DevAPI_Serial7361Loader(BaseAPIEx_Serial7361 *transport)
	: transport_(transport), baseAddress_(kDefaultDownloadBase)
{
}

DevAPI_Serial7361Loader::~DevAPI_Serial7361Loader() = default;

// Every ROM command passes through here. timedContext builds a local context with timeoutMs from
// the caller's const context, and asked is the count of reply bytes the frame requests. On
// success, replyData holds only the body that parse_cmd_recv finds in the reply frame.
COSRet DevAPI_Serial7361Loader::command(void *handle, const void *context, uint64_t timeoutMs,
					uint8_t opcode, uint16_t offset, uint16_t asked,
					const unsigned char *data, size_t length,
					std::vector<unsigned char> &replyData)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	_cosDeviceContext local;
	COSRet ret = timedContext(context, timeoutMs, local);
	if (ret != COS_OK)
		return ret;
	std::vector<unsigned char> frame;
	if ((ret = compose_cmd(opcode, offset, asked, data, length, frame)) != COS_OK)
		return ret;
	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	if ((ret = request.compose(frame.data(), frame.size())) != COS_OK ||
	    (ret = reply.resetInData()) != COS_OK)
		return ret;
	// No channel or framing parameters: the compose_cmd frame goes out as it is.
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle), &local, nullptr, nullptr,
				      nullptr, &request, &reply);
	if (ret != COS_OK)
		return ret;
	const unsigned char *body = nullptr;
	size_t bodyLength = 0;
	if ((ret = parse_cmd_recv(reply.getResponseData(), reply.getResponseLength(), body,
				  bodyLength)) != COS_OK)
		return ret;
	replyData.assign(body, body + bodyLength);
	return COS_OK;
}

// For operations that answer with a status only: any body bytes in the reply count as
// COS_DEV_RUN_COMMAND_FAIL.
COSRet DevAPI_Serial7361Loader::confirmed(void *handle, const void *context, uint64_t timeoutMs,
					  uint8_t opcode, uint16_t offset,
					  const unsigned char *data, size_t length)
{
	std::vector<unsigned char> reply;
	COSRet ret = command(handle, context, timeoutMs, opcode, offset, 0, data, length, reply);
	if (ret != COS_OK)
		return ret;
	return reply.empty() ? COS_OK : COS_DEV_RUN_COMMAND_FAIL;
}

COSRet DevAPI_Serial7361Loader::set_base_address(void *handle, const void *context, uint16_t base)
{
	std::vector<unsigned char> reply;
	COSRet ret = command(handle, context, kShortTimeoutMs, kOpSetBase, base, kBaseAsked,
			     nullptr, 0, reply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.data(), reply.size());
	uint16_t echo = 0;
	if (reply.size() < kBaseAsked || !r.skip(2) || !r.le16(echo) || echo != base)
		return COS_DEV_RUN_COMMAND_FAIL;
	return COS_OK;
}

COSRet DevAPI_Serial7361Loader::write_memory(void *handle, const void *context, uint16_t offset,
					     const unsigned char *data, size_t length)
{
	return confirmed(handle, context, kTimeoutMs, kOpWriteMemory, offset, data, length);
}

// The page count goes as four big-endian bytes, so 3 pages becomes 00 00 00 03, sent with the long
// timeout.
COSRet DevAPI_Serial7361Loader::bulk_page_erase(void *handle, const void *context,
						uint16_t offset, uint32_t pages)
{
	unsigned char count[4];
	cosapi::ByteWriter w(count, sizeof(count));
	w.be32(pages);
	return confirmed(handle, context, kLongTimeoutMs, kOpErasePages, offset, count,
			 sizeof(count));
}

COSRet DevAPI_Serial7361Loader::bulk_program_data(void *handle, const void *context,
						  uint16_t offset, const unsigned char *data,
						  size_t length)
{
	return confirmed(handle, context, kTimeoutMs, kOpProgram, offset, data, length);
}

// Two steps: a start command carrying start and length, each as a 32-bit big-endian value, plus
// kDigestMode, then a read asking for kDigestAsked bytes. The digest body is returned without a
// size check; downloadCOSFile checks the size.
COSRet DevAPI_Serial7361Loader::sha256_verify(void *handle, const void *context, uint32_t start,
					      uint32_t length, std::vector<unsigned char> &digest)
{
	unsigned char range[9];
	cosapi::ByteWriter w(range, sizeof(range));
	w.be32(start);
	w.be32(length);
	w.u8(kDigestMode);
	COSRet ret = confirmed(handle, context, kLongTimeoutMs, kOpDigestStart, 0, range,
			       sizeof(range));
	if (ret != COS_OK)
		return ret;
	return command(handle, context, kLongTimeoutMs, kOpDigestRead, 0, kDigestAsked, nullptr, 0,
		       digest);
}

COSRet DevAPI_Serial7361Loader::config_enable(void *handle, const void *context, uint16_t offset)
{
	/* No data: the length field asks for no reply data. */
	return confirmed(handle, context, kTimeoutMs, kOpConfigEnable, offset, nullptr, 0);
}

// Reads kMemoryAsked bytes at offset and requires them to begin with kSuccessMarker.
COSRet DevAPI_Serial7361Loader::config_enable_verify(void *handle, const void *context,
						     uint16_t offset)
{
	std::vector<unsigned char> reply;
	COSRet ret = command(handle, context, kTimeoutMs, kOpReadMemory, offset, kMemoryAsked,
			     nullptr, 0, reply);
	if (ret != COS_OK)
		return ret;
	if (reply.size() < sizeof(kSuccessMarker) ||
	    std::memcmp(reply.data(), kSuccessMarker, sizeof(kSuccessMarker)) != 0)
		return COS_DEV_RUN_COMMAND_FAIL;
	return COS_OK;
}

// Builds the reset frame the way command() does but skips reply parsing entirely.
COSRet DevAPI_Serial7361Loader::soft_reset(void *handle, const void *context)
{
	_cosDeviceContext local;
	COSRet ret = timedContext(context, kTimeoutMs, local);
	if (ret != COS_OK)
		return ret;
	std::vector<unsigned char> frame;
	if ((ret = compose_cmd(kOpSoftReset, 0, 0, nullptr, 0, frame)) != COS_OK)
		return ret;
	CmdSet_BinStream request;
	if ((ret = request.compose(frame.data(), frame.size())) != COS_OK)
		return ret;
	/* The chip restarts at once: no reply is awaited. */
	return transport_->sendOutput(static_cast<DevHandle *>(handle), &local, nullptr, nullptr,
				      nullptr, &request);
}

COSRet DevAPI_Serial7361Loader::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_FIRMWAREVERSION;
	return COS_OK;
}

// Checks run in order: transport, then any flag outside the supported mask, then info. A request
// without the firmware flag returns COS_OK without contacting the device.
COSRet DevAPI_Serial7361Loader::getDeviceInfo(void *handle, void *context, uint32_t flags,
					      _COSAPI_DevInfo *info)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	uint32_t mask = 0;
	COSRet ret = getSupportedDevInfo(&mask);
	if (ret != COS_OK)
		return ret;
	if (flags & ~mask)
		return COS_NOT_SUPPORTED;
	if (!info)
		return COS_ARGUMENTBAD;
	if (!(flags & COSAPI_DEVINFO_FIRMWAREVERSION))
		return COS_OK;
	std::vector<unsigned char> reply;
	if ((ret = command(handle, context, kShortTimeoutMs, kOpReadVersion, 0, kVersionAsked,
			   nullptr, 0, reply)) != COS_OK)
		return ret;
	// The reply bytes and info go to storeVersionText, whose result is returned.
	return storeVersionText(reply.data(), reply.size(), *info);
}

COSRet DevAPI_Serial7361Loader::initdevice(void *, void *, const unsigned char *path,
					   size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

// Only stored: nothing is sent, and downloadCOSFile later uses the value for the erase, the
// program and the digest.
COSRet DevAPI_Serial7361Loader::setBaseAddress(void *, void *, uint32_t address)
{
	baseAddress_ = address;
	return COS_OK;
}

// Only baudRate matters; the other serial settings are ignored. A rate missing from kBaudTable
// gives COS_NOT_SUPPORTED without sending anything, and a match sends that entry's bytes with
// kOpSetBaud.
COSRet DevAPI_Serial7361Loader::switchSerialParameter(void *handle, void *context,
						       uint32_t baudRate, unsigned char,
						       unsigned char, unsigned char, unsigned char)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	const auto *entry = std::find_if(std::begin(kBaudTable), std::end(kBaudTable),
					 [&](const BaudEntry &e) { return e.baud == baudRate; });
	if (entry == std::end(kBaudTable))
		return COS_NOT_SUPPORTED;
	return confirmed(handle, context, kShortTimeoutMs, kOpSetBaud, 0, entry->bytes,
			 sizeof(entry->bytes));
}

// Reads image, length, progress callback and user pointer from the list in that order, so callers
// must pass the length as a size_t.
COSRet DevAPI_Serial7361Loader::downloadCOS(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const unsigned char *image = va_arg(list, const unsigned char *);
	const size_t length = va_arg(list, size_t);
	const COSAPI_ProgressCallback callback = va_arg(list, COSAPI_ProgressCallback);
	void *user = va_arg(list, void *);
	va_end(list);
	return downloadCOSFile(handle, context, image, length, callback, user);
}

COSRet DevAPI_Serial7361Loader::downloadCOSFile(void *handle, void *context,
						const unsigned char *image, size_t length,
						COSAPI_ProgressCallback callback, void *user)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	_cosDeviceContext local;
	// Every step of the download uses this local context filled by init_cosctx.
	COSRet ret = BaseAPIEx::init_cosctx(static_cast<const _cosDeviceContext *>(context), &local);
	if (ret != COS_OK)
		return ret;
	/* The whole image must lie in the chip's 32-bit address space and fit
	 * the digest command's 32-bit length before anything is sent. */
	if (!image && length)
		return COS_ARGUMENTBAD;
	// For example, with baseAddress_ 0xFFFF0000 an image longer than 0xFFFF bytes is refused, so
	// address += chunk cannot wrap past 32 bits.
	if (length > UINT32_MAX || length > UINT32_MAX - baseAddress_)
		return COS_DATA_LEN_ERROR;

	const LoaderSettings settings = LoaderSettings::current();
	// The boot configuration goes to RAM at kBootConfigOffset first. Then the window of
	// baseAddress_ is selected, and kErasePages pages are erased starting at its offset.
	if ((ret = set_base_address(handle, &local, kRamBase)) != COS_OK ||
	    (ret = write_memory(handle, &local, kBootConfigOffset, settings.rom7361BootConfig.data(),
				settings.rom7361BootConfig.size())) != COS_OK)
		return ret;
	if ((ret = set_base_address(handle, &local, get_base_address(baseAddress_))) != COS_OK ||
	    (ret = bulk_page_erase(handle, &local, get_offset_address(baseAddress_), kErasePages)) !=
		    COS_OK)
		return ret;

	const DownloadProgress progress(callback, user, length);
	uint32_t address = baseAddress_;
	// remembered starts at 0. If the first window is 0, the loop relies on the base set just
	// above; any other first window is selected again before the first chunk.
	uint16_t remembered = 0;
	size_t offset = 0;
	while (offset < length) {
		// Reports the bytes already sent before each chunk; finish() is called only after the
		// final reset succeeds.
		progress.report(offset);
		if (get_base_address(address) != remembered) {
			remembered = get_base_address(address);
			if ((ret = set_base_address(handle, &local, remembered)) != COS_OK)
				return ret;
		}
		/* A chunk never runs over a 64 KiB boundary: the ROM's offset would
		 * wrap inside the old base. */
		const size_t toBoundary = 0x10000u - get_offset_address(address);
		// For example, an offset of 0xFF00 leaves toBoundary 0x100, so at most 256 bytes go even
		// if kProgramChunk is larger, and the next pass selects the new window.
		const size_t chunk = std::min({ kProgramChunk, length - offset, toBoundary });
		if ((ret = bulk_program_data(handle, &local, get_offset_address(address),
					     image + offset, chunk)) != COS_OK)
			return ret;
		address += static_cast<uint32_t>(chunk);
		offset += chunk;
	}

	// The host digest is computed over the whole image only after every chunk has been programmed.
	unsigned char hostDigest[kDigestLength];
	const size_t hostLength = sizeof(hostDigest);
	if ((ret = cosapi::loader::imageDigest(image, length, hostDigest)) != COS_OK)
		return ret;
	std::vector<unsigned char> chipDigest;
	// The chip digests exactly the programmed range, baseAddress_ for length bytes; the UINT32_MAX
	// check above keeps the cast exact.
	if ((ret = sha256_verify(handle, &local, baseAddress_, static_cast<uint32_t>(length),
				 chipDigest)) != COS_OK)
		return ret;
	/* A chip that holds other bytes than were sent must not be started. */
	if (chipDigest.size() != hostLength ||
	    std::memcmp(chipDigest.data(), hostDigest, hostLength) != 0)
		return COS_DEV_RUN_COMMAND_FAIL;

	// The routine is written to RAM, the RAM base is reselected before each later step, the
	// routine is enabled, its success marker is read at kMarkerOffset, and the chip is reset; any
	// failure stops the sequence.
	if ((ret = set_base_address(handle, &local, kRamBase)) != COS_OK ||
	    (ret = write_memory(handle, &local, kRoutineOffset, settings.rom7361Routine.data(),
				settings.rom7361Routine.size())) != COS_OK ||
	    (ret = set_base_address(handle, &local, kRamBase)) != COS_OK ||
	    (ret = config_enable(handle, &local, kRoutineOffset)) != COS_OK ||
	    (ret = set_base_address(handle, &local, kRamBase)) != COS_OK ||
	    (ret = config_enable_verify(handle, &local, kMarkerOffset)) != COS_OK ||
	    (ret = soft_reset(handle, &local)) != COS_OK)
		return ret;
	progress.finish();
	return COS_OK;
}

// Raw pass-through: RawCommandArgs::read takes the arguments, and they go out as a BinStream with
// a null pointer cast to the Serial7361 parameter type.
COSRet DevAPI_Serial7361Loader::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	return rawExchangeOn(transport_, static_cast<ProtocalParam_Serial7361 *>(nullptr), handle,
			     context, request, reply, args);
}

// Only the raw command-set type is accepted; any other type returns COS_NOT_SUPPORTED before the
// variadic list is read.
COSRet DevAPI_Serial7361Loader::sendCommandEx(void *handle, void *context,
					       _COSAPI_CMDSET_TYPE type, ...)
{
	if (type != COSAPI_CMDSET_RAW)
		return COS_NOT_SUPPORTED;
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	CmdSet_BinStream request;
	CmdSet_BinStream reply;
	return rawExchangeOn(transport_, static_cast<ProtocalParam_Serial7361 *>(nullptr), handle,
			     context, request, reply, args);
}
