/*
 * Reads and builds the 512-byte sectors of the framed channel. Command and stream sectors must end
 * in the four trailer bytes at 508 and carry a CRC-16; answer sectors carry the same CRC and no
 * trailer. The AES-256-ECB helper wraps OpenSSL's EVP interface with padding switched off, so both
 * directions map whole blocks one to one.
 */
#include "sim/disk/DiskSimCodec.h"

#include <memory>

#include <openssl/evp.h>

namespace cosapi {
namespace sim {

namespace {

const uint8_t kTrailer[4] = { 0xF6, 0x28, 0x55, 0xAA };
constexpr size_t kTrailerAt = 508;

uint16_t be16(const DiskBytes &b, size_t at)
{
	// Big-endian: bytes 01 02 give 0x0102.
	return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

DiskSector refuse(const std::string &why)
{
	DiskSector s;
	s.error = why;
	return s;
}

} /* namespace */

uint16_t DiskSimCodec::crc16(const uint8_t *data, size_t length)
{
	// Bitwise and LSB first, starting from 0 with no final XOR; 0x8408 is the reflected polynomial
	// of the CRC-16/KERMIT that the header names.
	uint16_t crc = 0;
	for (size_t i = 0; i < length; ++i) {
		crc ^= data[i];
		for (int bit = 0; bit < 8; ++bit)
			crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : (crc >> 1);
	}
	return crc;
}

DiskBytes DiskSimCodec::aes256Ecb(const DiskBytes &key, const DiskBytes &data, bool encrypt)
{
	// Empty data is refused along with ragged lengths, so an empty result always means failure.
	if (key.size() != 32 || data.empty() || data.size() % 16)
		return {};
	std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
									     EVP_CIPHER_CTX_free);
	// out has one spare block and is cut back to n + tail once the cipher is done.
	DiskBytes out(data.size() + 16);
	int n = 0;
	int tail = 0;
	if (!ctx ||
	    EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr,
			      encrypt ? 1 : 0) != 1 ||
	    EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
	    EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) !=
		    1 ||
	    EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
		return {};
	out.resize(static_cast<size_t>(n + tail));
	return out;
}

bool DiskSimCodec::hasTrailer(const DiskBytes &sector)
{
	if (sector.size() != kSector)
		return false;
	for (size_t i = 0; i < 4; ++i)
		if (sector[kTrailerAt + i] != kTrailer[i])
			return false;
	return true;
}

DiskSector DiskSimCodec::parseCommand(const DiskBytes &sector)
{
	// Layout: BE16 total at 0, 55 AA at 2, 00 at 4, the command at 5, 00 00 at 6, BE16 body length
	// n at 8, the body at 10, BE16 CRC at 10 + n, zeros up to 508, then the trailer.
	if (!hasTrailer(sector))
		return refuse("no trailer");
	if (sector[2] != 0x55 || sector[3] != 0xAA || sector[4] != 0 || sector[6] != 0 ||
	    sector[7] != 0)
		return refuse("bad header");
	const size_t n = be16(sector, 8);
	// The total counts everything from byte 2 through the CRC: 8 header bytes, n body bytes and 2
	// CRC bytes, so a 3-byte body needs a total of 13.
	if (be16(sector, 0) != n + 10)
		return refuse("length fields disagree");
	// The CRC ends at 12 + n, which must not pass 508, so n can be at most 496.
	if (12 + n > kTrailerAt)
		return refuse("body past the trailer");
	// The CRC covers bytes 2 through 9 + n, that is, the header after the total and the body.
	if (crc16(sector.data() + 2, 8 + n) != be16(sector, 10 + n))
		return refuse("bad CRC");
	for (size_t i = 12 + n; i < kTrailerAt; ++i)
		if (sector[i])
			return refuse("fill not zero");
	DiskSector s;
	s.ok = true;
	s.command = sector[5];
	s.body.assign(sector.begin() + 10, sector.begin() + 10 + static_cast<long>(n));
	return s;
}

DiskSector DiskSimCodec::parseStream(const DiskBytes &sector)
{
	if (!hasTrailer(sector))
		return refuse("no trailer");
	const size_t total = be16(sector, 0);
	// The total counts the data plus its 2 CRC bytes; it must be at least 2 and end by 508, so the
	// data is 0 to 504 bytes.
	if (total < 2 || 2 + total > kTrailerAt)
		return refuse("bad stream length");
	const size_t n = total - 2;
	// Unlike the command form, this CRC covers only the data, which starts at byte 2.
	if (crc16(sector.data() + 2, n) != be16(sector, 2 + n))
		return refuse("bad CRC");
	DiskSector s;
	s.ok = true;
	s.stream = true;
	s.body.assign(sector.begin() + 2, sector.begin() + 2 + static_cast<long>(n));
	return s;
}

DiskBytes DiskSimCodec::answer(uint8_t command, uint8_t status, const DiskBytes &body)
{
	DiskBytes out = { 0x00, 0x00, 0x00, command, 0x00, status,
			  static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size()) };
	out.insert(out.end(), body.begin(), body.end());
	// The CRC runs from byte 0 over the header and body, whereas the CRC of a command sector skips
	// its first two bytes.
	const uint16_t crc = crc16(out);
	out.push_back(static_cast<uint8_t>(crc >> 8));
	out.push_back(static_cast<uint8_t>(crc));
	// No trailer is added, and a body of more than 502 bytes leaves the answer longer than one
	// sector.
	if (out.size() < kSector)
		out.resize(kSector, 0x00);
	return out;
}

DiskBytes DiskSimCodec::idle()
{
	DiskBytes out(kSector, 0x00);
	out[1] = 0xD0;
	out[3] = 0x01;
	return out;
}

DiskBytes DiskSimCodec::commandSector(const DiskBytes &content)
{
	DiskBytes out(content);
	// Content is cut or zero-filled to 512 bytes, and bytes 508 to 511 give way to the trailer.
	out.resize(kSector, 0x00);
	for (size_t i = 0; i < 4; ++i)
		out[kTrailerAt + i] = kTrailer[i];
	return out;
}

} /* namespace sim */
} /* namespace cosapi */
