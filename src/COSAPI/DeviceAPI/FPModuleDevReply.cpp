/*
 * Turns the data of the module's device-command replies into fields of _COSAPI_DevInfo, using a
 * ByteReader over the reply bytes. Each parser finishes every read, and every length check, before
 * it stores anything, so a malformed reply leaves the record untouched. copyOut holds the one
 * length-query-then-copy rule that commands returning data share. wrapChannelKey reads the
 * installed settings and SM2-encrypts a channel key in two passes: the first sizes the buffer, the
 * second fills it.
 */
#include "COSAPI/DeviceAPI/FPModuleDevReply.h"

#include <cstring>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

using namespace cosapi::fpdev;

COSRet FPModuleDevReply::moduleInfo(const CmdSet_SModule &reply, uint32_t flags,
				    _COSAPI_DevInfo &info)
{
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	unsigned char feature[kInfoFeatureLength];
	uint8_t capacity = 0;
	uint8_t firstIndex = 0;
	unsigned char serial[kInfoSerialLength];
	// All 38 bytes (4 + 1 + 1 + 32) are read before any store. A 37-byte reply therefore returns
	// RECEIVE_DATA_INVALID with info unchanged.
	if (!r.bytes(feature, sizeof(feature)) || !r.u8(capacity) || !r.u8(firstIndex) ||
	    !r.bytes(serial, sizeof(serial)))
		return COS_RECEIVE_DATA_INVALID;
	/* The feature word's first byte is reported one up (modulo 256, no
	 * carry into the next byte): the decoders read it that way. */
	feature[0] = static_cast<unsigned char>(feature[0] + 1);

	// Only the fields whose flag is set are written; any other field of info keeps its earlier
	// value.
	if (flags & COSAPI_DEVINFO_SERIALNUMBER)
		std::memcpy(info.pbSerialNumber, serial, sizeof(serial));
	if (flags & COSAPI_DEVINFO_FEATUREWORD)
		std::memcpy(&info.featureWord, feature, sizeof(feature));
	if (flags & COSAPI_DEVINFO_RECORDCAPACITY)
		info.recordCapacity = capacity;
	if (flags & COSAPI_DEVINFO_FIRSTRECORDINDEX)
		info.firstRecordIndex = firstIndex;
	return COS_OK;
}

COSRet FPModuleDevReply::moduleValue(const CmdSet_SModule &reply, _COSAPI_DevInfo &info)
{
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint8_t value = 0;
	if (!r.u8(value))
		return COS_RECEIVE_DATA_INVALID;
	info.moduleValueA = value;
	// One byte feeds both fields. For example, a reply starting 0x07 sets moduleValueA =
	// moduleValueB = 7.
	info.moduleValueB = value;
	return COS_OK;
}

COSRet FPModuleDevReply::productId(const CmdSet_SModule &reply, _COSAPI_DevInfo &info)
{
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint16_t productId = 0;
	// The total length is checked before the id is read. A 64-byte reply beginning 0x12 0x34 gives
	// productId 0x1234 (4660); a 2-byte reply fails.
	if (r.remaining() < kProductIdMinLength || !r.be16(productId))
		return COS_RECEIVE_DATA_INVALID;
	info.productId = productId;
	return COS_OK;
}

COSRet FPModuleDevReply::firmwareVersion(const CmdSet_SModule &reply, _COSAPI_DevInfo &info)
{
	const size_t length = reply.getResponseLength();
	static_assert(kFirmwareVersionMaxLength < sizeof(info.firmwareVersion), "room for the NUL");
	cosapi::ByteReader r(reply.getResponseData(), length);
	// The length test comes first, so at most 127 bytes ever reach firmwareVersion. A 127-byte
	// reply puts its terminator at index 127.
	if (length > kFirmwareVersionMaxLength || !r.bytes(info.firmwareVersion, length))
		return COS_RECEIVE_DATA_INVALID;
	info.firmwareVersion[length] = '\0';
	return COS_OK;
}

COSRet FPModuleDevReply::chipId(const CmdSet_SModule &reply, _COSAPI_DevInfo &info)
{
	const size_t length = reply.getResponseLength();
	static_assert(sizeof(info.chipId) == kChipIdLength, "chip id field");
	cosapi::ByteReader r(reply.getResponseData(), length);
	if (length > kChipIdLength || !r.bytes(info.chipId, length))
		return COS_RECEIVE_DATA_INVALID;
	// Pads the rest of the field. For example, a 20-byte id leaves bytes 20 to 31 (12 bytes) set
	// to 0xFF.
	std::memset(info.chipId + length, kChipIdPad, kChipIdLength - length);
	return COS_OK;
}

COSRet FPModuleDevReply::copyOut(const unsigned char *data, size_t length, unsigned char *output,
				 size_t *outputLength)
{
	if (!outputLength)
		return COS_ARGUMENTBAD;
	// A null output is a length query: it reports the length needed and copies nothing.
	if (!output) {
		*outputLength = length;
		return COS_OK;
	}
	// For example, a 64-byte buffer and a 72-byte reply give BUFFER_TOO_SMALL, and *outputLength
	// stays 64.
	if (*outputLength < length)
		return COS_BUFFER_TOO_SMALL;
	// The guard lets data be null when the reply is empty.
	if (length)
		std::memcpy(output, data, length);
	*outputLength = length;
	return COS_OK;
}

COSRet FPModuleDevReply::wrapChannelKey(const unsigned char *key, size_t length,
					std::unique_ptr<cosapi::crypto::SecretBuffer> &wrapped,
					size_t &wrappedLength)
{
	// This copy of the settings lives to the end of the function, so publicKey stays valid through
	// both encrypt calls; its destructor then wipes the copy.
	const FPModuleDevSettings settings = FPModuleDevSettings::current();
	const unsigned char *publicKey = settings.modulePublicKey.data();
	const size_t publicKeyLength = settings.modulePublicKey.size();
	size_t needed = 0;
	// The first pass has no output and only reports the size needed.
	CommUtilRet cu = CommUtil_sm2_encrypt(publicKey, publicKeyLength, key, length, nullptr,
					      &needed);
	if (cu != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(cu);
	wrapped = std::make_unique<cosapi::crypto::SecretBuffer>(needed);
	if (!wrapped->ok())
		return COS_HOST_MEMORY;
	// The second pass gets the allocated size as its limit and writes back the length actually
	// used.
	wrappedLength = wrapped->size();
	cu = CommUtil_sm2_encrypt(publicKey, publicKeyLength, key, length, wrapped->data(),
				  &wrappedLength);
	if (cu != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(cu);
	return COS_OK;
}
