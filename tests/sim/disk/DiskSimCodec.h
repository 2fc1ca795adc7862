/* The disk side of the sector channel, written apart from the library's
 * framing: command sectors read, answer sectors built, the sector cipher
 * (AES-256-ECB through OpenSSL) and the CRC-16/KERMIT, bit by bit. */
#ifndef TESTS_SIM_DISK_DISKSIMCODEC_H
#define TESTS_SIM_DISK_DISKSIMCODEC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cosapi {
namespace sim {

using DiskBytes = std::vector<uint8_t>;

/* One command sector as the disk read it. */
struct DiskSector {
	bool ok = false;
	std::string error;  /* why it was refused */
	bool stream = false; /* [len][data][CRC] form, no command header */
	uint8_t command = 0;
	DiskBytes body;
};

class DiskSimCodec
{
public:
	static constexpr size_t kSector = 512;

	static uint16_t crc16(const uint8_t *data, size_t length);
	static uint16_t crc16(const DiskBytes &data) { return crc16(data.data(), data.size()); }

	/* Whole 16-byte blocks only; an empty result for anything else. */
	static DiskBytes aes256Ecb(const DiskBytes &key, const DiskBytes &data, bool encrypt);

	/* A framed command sector: length, 55 AA, command, body, CRC, trailer. */
	static DiskSector parseCommand(const DiskBytes &sector);
	/* A raw-stream sector: length, data, CRC of the data, trailer. */
	static DiskSector parseStream(const DiskBytes &sector);
	/* Checks the trailer of a raw command sector. */
	static bool hasTrailer(const DiskBytes &sector);

	/* The answer sector: 00 00 00 command 00 status [BE16 m] body CRC, zero
	 * fill to 512 bytes. */
	static DiskBytes answer(uint8_t command, uint8_t status, const DiskBytes &body);
	/* The "still working" sector. */
	static DiskBytes idle();
	/* Content zero-filled to a whole sector with the trailer at 508. */
	static DiskBytes commandSector(const DiskBytes &content);
};

} /* namespace sim */
} /* namespace cosapi */

#endif
