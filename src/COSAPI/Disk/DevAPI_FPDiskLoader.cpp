/*
 * Drives the fingerprint disk's boot loader with QXW command frames over a SimpleDisk transport.
 * write() composes a command with parameters and data and sends it as output; read() composes one
 * and collects a response of a requested length. Flash addresses and lengths travel as
 * little-endian parameters. Image operations first check every image against the flash bounds,
 * then erase (update only), write each image in kFlashBlock pieces through writeImage and send the
 * start command. initdevice sets up the transport's mutex before the handshake compares the
 * loader's identity with the configured one.
 */
#include "COSAPI/Disk/DevAPI_FPDiskLoader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/CommandChannel/CmdSet_QXW.h"
#include "COSAPI/CommandChannel/DiskSettings.h"
#include "COSAPI/CommandChannel/ProtocalParam_SimpleDisk.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/Disk/FPDiskWire.h"

using namespace cosapi::fpdisk;

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the low width bytes of value, least significant first; any bytes above width are
// dropped.
void putLe(Bytes &out, uint64_t value, size_t width)
{
	for (size_t i = 0; i < width; ++i)
		out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

/* LE16 length, LE32 address. */
Bytes flashParameters(size_t length, uint32_t address)
{
	// The length travels in two bytes and the address in four, so the callers' n and address have
	// to fit those widths.
	Bytes p;
	putLe(p, length, 2);
	putLe(p, address, 4);
	return p;
}

template<size_t N>
bool imagesFit(const FPDiskImage (&images)[N])
{
	for (const FPDiskImage &image : images) {
		// Address and length are each compared with kFlashSize before they are added, so the
		// uint64_t sum cannot wrap. An image at kFlashSize - 10 with length 20 is refused. A null
		// data pointer also fails the check.
		if (!image.data || image.length > kFlashSize || image.address > kFlashSize ||
		    image.address + image.length > kFlashSize)
			return false;
	}
	return true;
}

} /* namespace */

DevAPI_FPDiskLoader::DevAPI_FPDiskLoader(BaseAPIEx_SimpleDisk *transport) : transport_(transport)
{
}

DevAPI_FPDiskLoader::~DevAPI_FPDiskLoader() = default;

COSRet DevAPI_FPDiskLoader::write(void *handle, void *context, unsigned char command,
				  const unsigned char *parameters, size_t parameterLength,
				  const unsigned char *data, size_t dataLength)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_QXW request;
	COSRet ret = request.compose(command, parameters, parameterLength, data, dataLength);
	if (ret != COS_OK)
		return ret;
	ProtocalParam_SimpleDisk param;
	// A fresh protocol parameter is built for every frame, and no response is read back.
	return transport_->sendOutput(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context), nullptr,
				      nullptr, &param, &request);
}

COSRet DevAPI_FPDiskLoader::read(void *handle, void *context, unsigned char command,
				 const unsigned char *parameters, size_t parameterLength,
				 size_t length, unsigned char *out, size_t &outLength)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_QXW request;
	COSRet ret = request.compose(command, parameters, parameterLength, nullptr, 0);
	// resetInData prepares the request to take the response, and it runs only after compose
	// succeeded.
	if (ret != COS_OK || (ret = request.resetInData()) != COS_OK)
		return ret;
	ProtocalParam_SimpleDisk param;
	// Tells the transport how many bytes to read back.
	param.readLength = length;
	ret = transport_->sendInput(static_cast<DevHandle *>(handle),
				    static_cast<const _cosDeviceContext *>(context), nullptr, nullptr,
				    &param, &request);
	if (ret != COS_OK)
		return ret;
	const size_t n = request.getResponseLength();
	// A response longer than the caller's buffer is refused rather than cut short. On success
	// outLength becomes the real count.
	if (n > outLength)
		return COS_RECEIVE_DATA_INVALID;
	if (n)
		std::memcpy(out, request.getResponseData(), n);
	outLength = n;
	return COS_OK;
}

COSRet DevAPI_FPDiskLoader::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet DevAPI_FPDiskLoader::getDeviceInfo(void *handle, void *context, uint32_t flags,
					  _COSAPI_DevInfo *info)
{
	if (!info)
		return COS_ARGUMENTBAD;
	// Only the serial number is served, and any other flag is refused before anything is sent.
	if (flags & ~kSupportedDevInfo)
		return COS_NOT_SUPPORTED;
	if (!flags)
		return COS_OK;
	// The serial record is read from flash at kSerialRecord and has the same layout as the disk's:
	// a length byte, then that many bytes.
	const Bytes parameters = flashParameters(kSerialRecordLength, kSerialRecord);
	unsigned char record[kSerialRecordLength];
	size_t length = sizeof(record);
	COSRet ret = read(handle, context, kQxwRead, parameters.data(), parameters.size(),
			  sizeof(record), record, length);
	if (ret != COS_OK)
		return ret;
	std::memset(info->pbSerialNumber, 0, sizeof(info->pbSerialNumber));
	cosapi::ByteReader reader(record, length);
	uint8_t n = 0;
	if (!reader.u8(n))
		return COS_RECEIVE_DATA_INVALID;
	if (n > kMaxSerialLength)
		return COS_BUFFER_TOO_SMALL;
	if (!reader.bytes(info->pbSerialNumber, n))
		return COS_RECEIVE_DATA_INVALID;
	return COS_OK;
}

COSRet DevAPI_FPDiskLoader::initdevice(void *handle, void *context, const unsigned char *path,
				       size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	const COSRet ret = transport_->initCommunicateMutex(path, length);
	if (ret != COS_OK)
		return ret;
	return handshake(handle, context);
}

COSRet DevAPI_FPDiskLoader::handshake(void *handle, void *context)
{
	// The buffer is one byte longer than the identity, and any reply length other than
	// kLoaderIdentityLength fails with DEV_AUTH_FAIL.
	unsigned char identity[kLoaderIdentityLength + 1];
	size_t length = sizeof(identity);
	const COSRet ret = read(handle, context, kQxwHandshake, kHandshakeParameters,
				sizeof(kHandshakeParameters), kLoaderIdentityLength, identity, length);
	if (ret != COS_OK)
		return ret;
	const DiskSettings settings = DiskSettings::current();
	// The bytes must also match the configured loaderIdentity.
	if (length != kLoaderIdentityLength ||
	    !std::equal(settings.loaderIdentity.begin(), settings.loaderIdentity.end(), identity))
		return COS_DEV_AUTH_FAIL;
	return COS_OK;
}

COSRet DevAPI_FPDiskLoader::clearCOS(void *handle, void *context, ...)
{
	return clearUserCOS(handle, context);
}

COSRet DevAPI_FPDiskLoader::clearUserCOS(void *handle, void *context)
{
	// Erase parameters are two zero bytes, a LE32 address and a LE16 erase kind. Here the address
	// is 0 and the kind clears the user firmware.
	Bytes parameters = { 0x00, 0x00 };
	putLe(parameters, 0, 4);
	putLe(parameters, kEraseUserFirmware, 2);
	return write(handle, context, kQxwErase, parameters.data(), parameters.size(), nullptr, 0);
}

COSRet DevAPI_FPDiskLoader::eraseFlashData(void *handle, void *context, uint32_t address)
{
	// Same layout as clearUserCOS, with the given address and the single-block erase kind.
	Bytes parameters = { 0x00, 0x00 };
	putLe(parameters, address, 4);
	putLe(parameters, kEraseBlock, 2);
	return write(handle, context, kQxwErase, parameters.data(), parameters.size(), nullptr, 0);
}

COSRet DevAPI_FPDiskLoader::switchToUserCOS(void *handle, void *context)
{
	return write(handle, context, kQxwStart, kStartUser, sizeof(kStartUser), nullptr, 0);
}

COSRet DevAPI_FPDiskLoader::writeImage(void *handle, void *context, const FPDiskImage &image,
				       uint64_t &done, uint64_t total,
				       COSAPI_ProgressCallback callback, void *user)
{
	for (uint64_t offset = 0; offset < image.length; offset += kFlashBlock) {
		// The last piece takes whatever is left over: 70000 bytes in 32 KiB blocks go out as
		// 32768, 32768 and 4464.
		const size_t n = static_cast<size_t>(std::min<uint64_t>(kFlashBlock, image.length - offset));
		const Bytes parameters =
			flashParameters(n, static_cast<uint32_t>(image.address + offset));
		const COSRet ret = write(handle, context, kQxwWrite, parameters.data(),
					 parameters.size(), image.data + offset, n);
		if (ret != COS_OK)
			return ret;
		done += n;
		// done carries on across images, so the percentage covers all of them. A zero total turns
		// progress off and avoids dividing by zero.
		if (callback && total)
			callback(user, static_cast<unsigned long>(done * 100 / total));
	}
	return COS_OK;
}

COSRet DevAPI_FPDiskLoader::downloadCOSFile(void *handle, void *context,
					    const unsigned char *image, uint64_t length,
					    uint64_t address)
{
	// Checks the single image, writes it without erasing or starting the firmware, and reports no
	// progress.
	const FPDiskImage images[1] = { { image, length, address } };
	if (!imagesFit(images))
		return COS_ARGUMENTBAD;
	uint64_t done = 0;
	return writeImage(handle, context, images[0], done, length, nullptr, nullptr);
}

COSRet DevAPI_FPDiskLoader::downloadImages(void *handle, void *context,
					   const FPDiskImage (&images)[3])
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!imagesFit(images))
		return COS_ARGUMENTBAD;
	uint64_t done = 0;
	for (const FPDiskImage &image : images) {
		// A total of 0 means no progress reports, and no erase comes first.
		const COSRet ret = writeImage(handle, context, image, done, 0, nullptr, nullptr);
		if (ret != COS_OK)
			return ret;
	}
	return switchToUserCOS(handle, context);
}

COSRet DevAPI_FPDiskLoader::updateImages(void *handle, void *context,
					 const FPDiskImage (&images)[2],
					 COSAPI_ProgressCallback callback, void *user)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!imagesFit(images))
		return COS_ARGUMENTBAD;
	// Erases kFirstEraseBlock, then every kEraseStep from 0 up to and including kLastEraseBlock.
	// It stops at the first failure, before any image is written.
	COSRet ret = eraseFlashData(handle, context, kFirstEraseBlock);
	for (uint32_t block = 0; ret == COS_OK && block <= kLastEraseBlock; block += kEraseStep)
		ret = eraseFlashData(handle, context, block);
	if (ret != COS_OK)
		return ret;
	uint64_t done = 0;
	// With total as the sum of both lengths, the last block reports 100.
	const uint64_t total = images[0].length + images[1].length;
	for (const FPDiskImage &image : images) {
		ret = writeImage(handle, context, image, done, total, callback, user);
		if (ret != COS_OK)
			return ret;
	}
	return switchToUserCOS(handle, context);
}

COSRet DevAPI_FPDiskLoader::downloadCOS(void *, void *, ...)
{
	/* The facade's form carries one image and no address: nothing the
	 * loader can write. The arguments are not read. */
	return COS_ARGUMENTBAD;
}

COSRet DevAPI_FPDiskLoader::updateCOS(void *, void *, ...)
{
	return COS_ARGUMENTBAD;
}

COSRet DevAPI_FPDiskLoader::readFileData(FILE *file, unsigned char *buffer, size_t *length)
{
	if (!file || !length)
		return COS_ARGUMENTBAD;
	// The size comes from seeking to the end and calling ftell, and the file is then rewound to
	// the start before any reading.
	if (std::fseek(file, 0, SEEK_END) != 0)
		return COS_FILE_NOT_FOUND;
	const long end = std::ftell(file);
	if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0)
		return COS_FILE_NOT_FOUND;
	const size_t size = static_cast<size_t>(end);
	if (!buffer) {
		*length = size;
		return COS_OK;
	}
	if (*length < size) {
		*length = size;
		return COS_BUFFER_TOO_SMALL;
	}
	size_t got = 0;
	// fread may return fewer bytes than asked, so the loop keeps reading. A zero return before
	// size bytes means the file ended or failed early.
	while (got < size) {
		const size_t n = std::fread(buffer + got, 1, size - got, file);
		if (n == 0)
			return COS_RECEIVE_DATA_INVALID;
		got += n;
	}
	*length = size;
	return COS_OK;
}
