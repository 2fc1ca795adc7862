/* The device side of the Taveno framing, written independently of the
 * library's encoder: parses request frames and builds reply frames. */
#ifndef TESTS_SIM_TAVENO_TAVENOSIMCODEC_H
#define TESTS_SIM_TAVENO_TAVENOSIMCODEC_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cosapi {
namespace sim {

using TavenoBytes = std::vector<unsigned char>;

struct TavenoRequest {
	uint16_t tag = 0;
	unsigned char commandWord[2] = {};
	TavenoBytes body;
	/* The checksum in the header matched the frame. */
	bool checksumOk = false;
	/* Whole frame as written, padding included. */
	size_t frameLength = 0;
};

class TavenoSimCodec
{
public:
	static constexpr size_t kBlock = 8192;

	/* False for anything that is not a well-formed, block-padded request. */
	static bool parseRequest(const unsigned char *frame, size_t length, TavenoRequest &out);
	/* "EFAS", tag, status, length, checksum, body (not padded). */
	static TavenoBytes buildReply(uint16_t tag, uint16_t status, const TavenoBytes &body);
	/* Inverted byte sum, low 16 bits, over the frame without bytes 10-11. */
	static uint16_t checksum(const unsigned char *frame, size_t length);
};

} /* namespace sim */
} /* namespace cosapi */

#endif
