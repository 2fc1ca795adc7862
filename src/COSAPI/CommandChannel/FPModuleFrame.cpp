#include "COSAPI/CommandChannel/FPModuleFrame.h"

#include <array>

#include "COSAPI/CommandChannel/FPModuleCipher.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"

namespace {

using namespace cosapi::fpwire;

constexpr std::array<uint16_t, 256> makeTable()
{
	std::array<uint16_t, 256> table{};
	for (unsigned i = 0; i < 256; ++i) {
		uint16_t crc = static_cast<uint16_t>(i);
		for (int bit = 0; bit < 8; ++bit)
			crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : (crc >> 1);
		table[i] = crc;
	}
	return table;
}

constexpr std::array<uint16_t, 256> crc16_ccitt_table = makeTable();

} /* namespace */

uint16_t FPModuleFrame::crc16(const unsigned char *data, size_t length)
{
	uint16_t crc = 0;
	for (size_t i = 0; data && i < length; ++i)
		crc = static_cast<uint16_t>((crc >> 8) ^ crc16_ccitt_table[(crc ^ data[i]) & 0xFF]);
	return crc;
}

uint16_t FPModuleFrame::sum16(const unsigned char *data, size_t length)
{
	uint16_t sum = 0;
	for (size_t i = 0; data && i < length; ++i)
		sum = static_cast<uint16_t>(sum + data[i]);
	return sum;
}

COSRet FPModuleFrame::build(const CmdCryptParam *key, const unsigned char *plain,
			    size_t plainLength, size_t maxFrameLength,
			    std::vector<unsigned char> &frame)
{
	const size_t bodyLength = key ? FPModuleCipher::encryptedLength(plainLength) : plainLength;
	if (bodyLength > kMaxField16 || bodyLength + kFrameOverhead > maxFrameLength)
		return COS_DATA_LEN_ERROR;

	cosapi::crypto::SecretBytes encrypted;
	const unsigned char *body = plain;
	if (key) {
		COSRet ret = FPModuleCipher::encrypt(*key, plain, plainLength, encrypted);
		if (ret != COS_OK)
			return ret;
		if (encrypted.size() != bodyLength)
			return COS_CRYPTO_FAIL;
		body = encrypted.data();
	}

	const uint16_t crc = crc16(body, bodyLength);
	frame.insert(frame.end(), kSync, kSync + kSyncLength);
	frame.push_back(kFrameReserved);
	frame.push_back(key ? kFlagEncrypted : kFlagPlain);
	frame.push_back(static_cast<unsigned char>(bodyLength >> 8));
	frame.push_back(static_cast<unsigned char>(bodyLength));
	if (bodyLength)
		frame.insert(frame.end(), body, body + bodyLength);
	frame.push_back(static_cast<unsigned char>(crc >> 8));
	frame.push_back(static_cast<unsigned char>(crc));
	return COS_OK;
}

COSRet FPModuleFrame::openBody(const CmdCryptParam *key, uint8_t flag, const unsigned char *body,
			       size_t length, cosapi::crypto::SecretBytes &plain)
{
	if (flag & kFlagEncryptedBit) {
		if (!key)
			return COS_ARGUMENTBAD;
		return FPModuleCipher::decrypt(*key, body, length, plain);
	}
	plain.assign(body, body + length);
	return COS_OK;
}
