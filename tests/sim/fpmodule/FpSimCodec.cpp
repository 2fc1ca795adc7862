/*
 * Builds and checks the module's wire formats on the simulator side. frame wraps a body in the
 * sync header, a big-endian length and a CRC, all written with appendBe16. parseFrame reads them
 * back and reports a CRC mismatch through crcOk instead of rejecting the frame. The SM4 wrappers
 * run a single EVP cipher pass and return nullopt on any failure.
 */
#include "sim/fpmodule/FpSimCodec.h"

#include <memory>

#include <openssl/evp.h>

namespace cosapi {
namespace sim {

uint16_t FpSimCodec::crc16(const Bytes &data)
{
	// Each byte is XORed into the low end, then shifted out bit by bit. For example, the one byte
	// 0x01 gives 0x8408, 0x4204, 0x2102, 0x1081, 0x8C48, 0x4624, 0x2312 and finally 0x1189. An
	// empty input gives 0.
	uint16_t crc = 0;
	for (uint8_t byte : data) {
		crc ^= byte;
		for (int bit = 0; bit < 8; ++bit)
			crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408u)
					 : static_cast<uint16_t>(crc >> 1);
	}
	return crc;
}

namespace {

std::optional<Bytes> sm4(const Bytes &key, const Bytes &iv, const Bytes &in, int encrypt)
{
	// SM4 reads 16 bytes of key and IV, so shorter inputs are refused before the context is built.
	if (key.size() < 16 || iv.size() < 16)
		return std::nullopt;
	std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
									     EVP_CIPHER_CTX_free);
	if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_sm4_cbc(), nullptr, key.data(), iv.data(),
				      encrypt) != 1)
		return std::nullopt;
	// Adds room for one extra block, because PKCS#7 padding on encryption adds 1 to 16 bytes.
	Bytes out(in.size() + 16);
	int n = 0;
	int tail = 0;
	if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1 ||
	    EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
		return std::nullopt;
	// For example, 20 plain bytes come out as 16 from Update and 16 from Final, which gives 32.
	out.resize(static_cast<size_t>(n + tail));
	return out;
}

} /* namespace */

std::optional<Bytes> FpSimCodec::sm4Encrypt(const Bytes &key, const Bytes &iv, const Bytes &plain)
{
	return sm4(key, iv, plain, 1);
}

std::optional<Bytes> FpSimCodec::sm4Decrypt(const Bytes &key, const Bytes &iv, const Bytes &cipher)
{
	return sm4(key, iv, cipher, 0);
}

void FpSimCodec::appendBe16(Bytes &out, size_t value)
{
	out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
	out.push_back(static_cast<uint8_t>(value & 0xFF));
}

Bytes FpSimCodec::frame(const Bytes &body, uint8_t flag)
{
	Bytes out = { 0xEF, 0x01, 0xFF, 0xFF, 0x00, flag };
	appendBe16(out, body.size());
	out.insert(out.end(), body.begin(), body.end());
	appendBe16(out, crc16(body));
	return out;
}

std::optional<FpSimCodec::Frame> FpSimCodec::parseFrame(const Bytes &bytes)
{
	if (bytes.size() < 10 || bytes[0] != 0xEF || bytes[1] != 0x01 || bytes[2] != 0xFF ||
	    bytes[3] != 0xFF)
		return std::nullopt;
	// The length is big-endian in bytes 6 and 7. A frame is 8 header bytes, then n body bytes,
	// then 2 CRC bytes, so n = 3 needs 13 bytes.
	const size_t n = static_cast<size_t>(bytes[6]) << 8 | bytes[7];
	if (bytes.size() < 10 + n)
		return std::nullopt;
	Frame f;
	f.flag = bytes[5];
	f.body.assign(bytes.begin() + 8, bytes.begin() + 8 + static_cast<long>(n));
	// The CRC follows the body directly, high byte first, the same order that frame writes it.
	const uint16_t crc = static_cast<uint16_t>(bytes[8 + n] << 8 | bytes[9 + n]);
	f.crcOk = crc == crc16(f.body);
	f.size = 10 + n;
	return f;
}

Bytes FpSimCodec::tag(uint8_t last)
{
	return { 'K', 'R', 'V', 'N', last };
}

Bytes FpSimCodec::tagged(const Bytes &payload, uint8_t last)
{
	Bytes out = tag(last);
	appendBe16(out, payload.size());
	out.insert(out.end(), payload.begin(), payload.end());
	return out;
}

} /* namespace sim */
} /* namespace cosapi */
