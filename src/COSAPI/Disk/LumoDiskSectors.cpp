/*
 * Decodes the Lumo-family sectors and firmware image through a bounds-checked ByteReader and
 * builds the Lumo command sector. The table, disk-information and version parsers return
 * RECEIVE_DATA_INVALID when the bytes run out or do not match. scanImage only records each block's
 * offset and length. This lets a caller check the whole image before sending any block.
 */
#include "COSAPI/Disk/LumoDiskSectors.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/Disk/FPDiskWire.h"
#include "COSAPI/Disk/LumoDiskWire.h"

using namespace cosapi::lumodisk;

namespace {

/* n characters and a terminating zero. */
bool text(cosapi::ByteReader &reader, char *field, size_t n)
{
	// The field needs room for n+1 bytes. For example, firstText[9] takes 8 characters and the
	// terminating zero.
	if (!reader.bytes(field, n))
		return false;
	field[n] = '\0';
	return true;
}

bool isDigit(unsigned char c)
{
	return c >= '0' && c <= '9';
}

} /* namespace */

LumoDiskSectors::Bytes LumoDiskSectors::commandSector(unsigned char action)
{
	Bytes sector(cosapi::fpdisk::kSector, 0x00);
	// Unlike the fingerprint command sector, this one has no trailer: only FE, the action byte,
	// and zeros.
	sector[0] = kLockMarker;
	sector[1] = action;
	return sector;
}

COSRet LumoDiskSectors::parseTable(const Bytes &sector, std::vector<_LumoUSBDevLunInfo> &entries)
{
	cosapi::ByteReader reader(sector.data(), sector.size());
	uint8_t count = 0;
	// No upper bound is placed on count. The reader stops any count whose 28-byte big-endian
	// entries overrun the sector.
	if (!reader.skip(kLumoTableCountAt) || !reader.u8(count))
		return COS_RECEIVE_DATA_INVALID;
	entries.clear();
	for (size_t i = 0; i < count; ++i) {
		_LumoUSBDevLunInfo entry{};
		if (!reader.be32(entry.first) || !reader.be32(entry.second) ||
		    !reader.be32(entry.attribute) || !reader.bytes(entry.rest, sizeof(entry.rest)))
			return COS_RECEIVE_DATA_INVALID;
		entries.push_back(entry);
	}
	return COS_OK;
}

COSRet LumoDiskSectors::parseDiskInfo(const Bytes &sector, _Lumo_DiskInfo &info)
{
	cosapi::ByteReader reader(sector.data(), sector.size());
	// Decoding goes into a local record, so info is unchanged on failure. It reads two LE16 values
	// and 8, 16 and 20 characters, 48 bytes in all.
	_Lumo_DiskInfo out{};
	if (!reader.le16(out.firstValue) || !reader.le16(out.secondValue) ||
	    !text(reader, out.firstText, kDiskInfoFirstText) ||
	    !text(reader, out.secondText, kDiskInfoSecondText) ||
	    !text(reader, out.thirdText, kDiskInfoThirdText))
		return COS_RECEIVE_DATA_INVALID;
	info = out;
	return COS_OK;
}

COSRet LumoDiskSectors::parseVersion(const Bytes &text, unsigned char word[4])
{
	const size_t tag = sizeof(kVersionTag) - 1;
	// Uses the first "-v" in the text.
	const auto at = std::search(text.begin(), text.end(), kVersionTag, kVersionTag + tag);
	if (at == text.end())
		return COS_RECEIVE_DATA_INVALID;
	cosapi::ByteReader reader(text.data(), text.size());
	uint8_t c[4] = {};
	// Takes the four bytes after the tag. For example, "-v1.23" gives '1' '.' '2' '3', which
	// becomes the word {1, 0, 2, 3}. The second byte is never checked.
	if (!reader.skip(static_cast<size_t>(at - text.begin()) + tag) || !reader.bytes(c, sizeof(c)))
		return COS_RECEIVE_DATA_INVALID;
	if (!isDigit(c[0]) || !isDigit(c[2]) || !isDigit(c[3]))
		return COS_RECEIVE_DATA_INVALID;
	word[0] = static_cast<unsigned char>(c[0] - '0');
	word[1] = 0;
	word[2] = static_cast<unsigned char>(c[2] - '0');
	word[3] = static_cast<unsigned char>(c[3] - '0');
	return COS_OK;
}

COSRet LumoDiskSectors::scanImage(const unsigned char *image, size_t length,
				  std::vector<ImageBlock> &blocks)
{
	if (!image || !length)
		return COS_ARGUMENTBAD;
	blocks.clear();
	cosapi::ByteReader reader(image, length);
	while (reader.remaining()) {
		// The offset is taken before the header is read. For example, the second block of an image
		// whose first payload is 10 bytes starts at 18.
		const size_t offset = length - reader.remaining();
		uint16_t payload = 0;
		const uint8_t *unused = nullptr;
		// Skips header bytes 0-5, reads the BE16 payload length from bytes 6-7, then skips the
		// payload. A truncated tail fails and leaves blocks partly filled.
		if (!reader.view(kImageLengthAt, unused) || !reader.be16(payload) ||
		    !reader.view(payload, unused))
			return COS_IN_DATA_INVALID;
		const size_t block = kImageHeaderLength + payload;
		// For example, a payload of 496 makes a 504-byte block, which is accepted, while 497 makes
		// 505, which is DATA_LEN_ERROR.
		if (block > kMaxImageBlock)
			return COS_DATA_LEN_ERROR;
		blocks.push_back({ offset, block });
	}
	return COS_OK;
}
