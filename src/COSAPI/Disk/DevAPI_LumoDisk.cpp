/*
 * Drives the Lumo disk through the shared channel API, sending short commands with link().command
 * and whole sectors with rawRead and rawWrite. Connecting is a fixed sequence: take the
 * communication mutex, fetch a random sector, reverse its bytes into a one-off AES key, write the
 * authentication sector under that key, then open the vendor channel. Every other operation first
 * calls ready(), so it fails before any I/O.
 */
#include "COSAPI/Disk/DevAPI_LumoDisk.h"

#include <algorithm>
#include <cstring>

#include <openssl/crypto.h>

#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/DiskSettings.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/Disk/FPDiskWire.h"
#include "COSAPI/Disk/LumoDiskWire.h"

using namespace cosapi::lumodisk;
using Bytes = FPDiskLink::Bytes;

DevAPI_LumoDisk::DevAPI_LumoDisk(BaseAPIEx_Lumo *transport)
	: FPDiskChannelAPI(transport, transport ? transport->getCryptParam() : nullptr)
{
}

DevAPI_LumoDisk::~DevAPI_LumoDisk() = default;

COSRet DevAPI_LumoDisk::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet DevAPI_LumoDisk::getDeviceInfo(void *handle, void *context, uint32_t flags,
				      _COSAPI_DevInfo *info)
{
	// The flags pass through requestedInfoSupported first, and a zero request then returns at once
	// without I/O.
	COSRet ret = requestedInfoSupported(flags, info);
	if (ret != COS_OK)
		return ret;
	if (!flags)
		return COS_OK;
	if ((ret = ready()) != COS_OK)
		return ret;
	if (flags & COSAPI_DEVINFO_FEATUREWORD) {
		Bytes text;
		ret = link().command(handle, context, kCmdVersion, {}, &text);
		if (ret != COS_OK)
			return ret;
		unsigned char word[4] = {};
		ret = LumoDiskSectors::parseVersion(text, word);
		if (ret != COS_OK)
			return ret;
		// The four bytes parseVersion produces are copied raw into featureWord, in the order they
		// were parsed.
		std::memcpy(&info->featureWord, word, sizeof(word));
	}
	if (flags & COSAPI_DEVINFO_SERIALNUMBER) {
		Bytes serial;
		ret = link().command(handle, context, kCmdSerial, {}, &serial);
		if (ret != COS_OK)
			return ret;
		// A serial longer than kSerialField fails, and a shorter one is zero-padded; for example,
		// 10 bytes leave the rest of pbSerialNumber zero.
		if (serial.size() > kSerialField)
			return COS_BUFFER_TOO_SMALL;
		std::memset(info->pbSerialNumber, 0, sizeof(info->pbSerialNumber));
		std::copy(serial.begin(), serial.end(), info->pbSerialNumber);
	}
	return COS_OK;
}

COSRet DevAPI_LumoDisk::formatDevice(void *handle, void *context, unsigned char,
				     const unsigned char *, size_t)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// Mode and data are ignored, so formatting is one command with no payload.
	return link().command(handle, context, cosapi::fpdisk::kCmdFormat, {});
}

COSRet DevAPI_LumoDisk::initdevice(void *handle, void *context, const unsigned char *path,
				   size_t length)
{
	if (!link().transport())
		return COS_BASEAPI_INVALID;
	COSRet ret = link().transport()->initCommunicateMutex(path, length);
	if (ret != COS_OK)
		return ret;
	unsigned char random[kRandomLength];
	size_t randomLength = sizeof(random);
	ret = genRandom(handle, context, random, &randomLength);
	if (ret != COS_OK)
		return ret;
	// The reversed random number becomes the key: disk bytes 0..31 are used as 31..0.
	std::reverse(random, random + sizeof(random));
	ret = devAuth(handle, context, random, sizeof(random));
	OPENSSL_cleanse(random, sizeof(random));
	// Any devAuth failure is reported as COS_DEV_AUTH_FAIL, and the vendor channel is then not
	// opened.
	if (ret != COS_OK)
		return COS_DEV_AUTH_FAIL;
	return connectThirdParty(handle, context);
}

COSRet DevAPI_LumoDisk::genRandom(void *handle, void *context, unsigned char *output,
				  size_t *length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	Bytes reply;
	// The random sector is read with no key, and the disk is read even when the caller only asks
	// for the length.
	ret = link().rawRead(handle, context, FPDiskLink::block(kRandomBlock, sizeof(kRandomBlock)),
			    cosapi::fpdisk::kSector, reply, nullptr);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader reader(reply.data(), reply.size());
	const uint8_t *random = nullptr;
	// A reply too short for the offset plus the 32 random bytes is rejected as invalid data.
	if (!reader.skip(kRandomOffset) || !reader.view(kRandomLength, random))
		return COS_RECEIVE_DATA_INVALID;
	if (!output) {
		*length = kRandomLength;
		return COS_OK;
	}
	if (*length < kRandomLength)
		return COS_BUFFER_TOO_SMALL;
	std::memcpy(output, random, kRandomLength);
	*length = kRandomLength;
	return COS_OK;
}

COSRet DevAPI_LumoDisk::devAuth(void *handle, void *context, const unsigned char *key,
				size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	/* The sector cipher takes a 32-byte key and nothing else. */
	if (!key || length != kDevAuthKeyLength)
		return COS_ARGUMENTBAD;
	// A fresh cipher object per call keeps the authentication key apart from the adapter's key.
	CmdCryptParam once;
	once.allocateBuffers();
	ret = once.setSymmKey(CMDCRYPT_ALG_AES, CMDCRYPT_MODE_ECB, key, length, nullptr, 0);
	if (ret != COS_OK)
		return ret;
	const DiskSettings settings = DiskSettings::current();
	// The sector is zero-filled, then takes the platform id at its start, the marker and the auth
	// word at their fixed offsets, all from the current disk settings; it is wiped whether or not
	// the write succeeds.
	Bytes sector(cosapi::fpdisk::kSector, 0x00);
	std::copy(settings.lumoPlatformId.begin(), settings.lumoPlatformId.end(), sector.begin());
	sector[kDevAuthMarkerAt] = kDevAuthMarker;
	std::copy(settings.lumoAuthWord.begin(), settings.lumoAuthWord.end(),
		  sector.begin() + kDevAuthWordAt);
	ret = link().rawWrite(handle, context, FPDiskLink::block(kDevAuthBlock, sizeof(kDevAuthBlock)),
			     sector, &once);
	OPENSSL_cleanse(sector.data(), sector.size());
	return ret;
}

COSRet DevAPI_LumoDisk::getDiskInfo(void *handle, void *context, _Lumo_DiskInfo *info)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!info)
		return COS_ARGUMENTBAD;
	Bytes reply;
	ret = link().rawRead(handle, context,
			    FPDiskLink::block(kDiskInfoBlock, sizeof(kDiskInfoBlock)),
			    cosapi::fpdisk::kSector, reply, link().channel());
	if (ret != COS_OK)
		return ret;
	return LumoDiskSectors::parseDiskInfo(reply, *info);
}
