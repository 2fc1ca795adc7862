/*
 * Encodes and decodes frames with a 12-byte header: four magic bytes, a 16-bit tag, two command or
 * status bytes, a 16-bit body length and a 16-bit checksum, all big-endian, followed by the body.
 * Requests must also be zero-padded to a multiple of kBlock, while replies are not padded.
 */
#include "sim/taveno/TavenoSimCodec.h"

namespace cosapi {
namespace sim {

// Bytes 10 and 11 hold the checksum itself, so they are skipped; this lets one routine both check
// a received frame and fill in a built one. Example: bytes summing to 0x0123 give 0xFEDC.
uint16_t TavenoSimCodec::checksum(const unsigned char *frame, size_t length)
{
	uint32_t sum = 0;
	for (size_t i = 0; i < length; ++i)
		if (i != 10 && i != 11)
			sum += frame[i];
	return static_cast<uint16_t>(~sum & 0xFFFF);
}

bool TavenoSimCodec::parseRequest(const unsigned char *frame, size_t length, TavenoRequest &out)
{
	if (!frame || length < 12 || length % kBlock != 0)
		return false;
	if (frame[0] != 'S' || frame[1] != 'A' || frame[2] != 'F' || frame[3] != 'E')
		return false;
	const size_t bodyLength = (size_t(frame[8]) << 8) | frame[9];
	// The stated body must fit inside the frame; the checksum then covers only the header and
	// body, never the padding.
	if (12 + bodyLength > length)
		return false;
	out.tag = static_cast<uint16_t>((frame[4] << 8) | frame[5]);
	out.commandWord[0] = frame[6];
	out.commandWord[1] = frame[7];
	out.body.assign(frame + 12, frame + 12 + bodyLength);
	const uint16_t stated = static_cast<uint16_t>((frame[10] << 8) | frame[11]);
	out.checksumOk = stated == checksum(frame, 12 + bodyLength);
	out.frameLength = length;
	// Any nonzero padding byte rejects the frame, although the fields of out have already been
	// filled by then.
	for (size_t i = 12 + bodyLength; i < length; ++i)
		if (frame[i] != 0)
			return false;
	return true;
}

TavenoBytes TavenoSimCodec::buildReply(uint16_t tag, uint16_t status, const TavenoBytes &body)
{
	TavenoBytes frame = { 'E', 'F', 'A', 'S',
			      static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag),
			      static_cast<unsigned char>(status >> 8),
			      static_cast<unsigned char>(status),
			      static_cast<unsigned char>(body.size() >> 8),
			      static_cast<unsigned char>(body.size()), 0, 0 };
	frame.insert(frame.end(), body.begin(), body.end());
	const uint16_t sum = checksum(frame.data(), frame.size());
	frame[10] = static_cast<unsigned char>(sum >> 8);
	frame[11] = static_cast<unsigned char>(sum);
	return frame;
}

} /* namespace sim */
} /* namespace cosapi */
