/*
 * Encodes the points file's header and each pair's record as byte vectors for the caller to write.
 * putU32 and putF32 fix little-endian order, so the layout does not depend on the host.
 */
#include "PointsFile.h"

#include <cstring>

namespace kvfpgen {

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
	for (int i = 0; i < 4; ++i) {
		out.push_back(static_cast<uint8_t>(v >> (8 * i)));
	}
}

void putF32(std::vector<uint8_t>& out, double v)
{
	const float f = static_cast<float>(v);
	uint32_t bits = 0;
	std::memcpy(&bits, &f, sizeof bits);
	putU32(out, bits);
}

}  // namespace

std::vector<uint8_t> PointsFile::encodeHeader(const PointsRequest& r, const SensorWindow& window)
{
	std::vector<uint8_t> head = { 'K', 'V', 'F', 'P', 'P', 'A', 'R', '1' };
	putU32(head, static_cast<uint32_t>(r.type));
	putU32(head, static_cast<uint32_t>(window.width));
	putU32(head, static_cast<uint32_t>(window.height));
	putU32(head, r.fingers * r.pairsPerFinger);
	putU32(head, r.points);
	// The seed goes out as its low 32 bits, then its high 32 bits, which together form a
	// little-endian u64.
	putU32(head, static_cast<uint32_t>(r.seed));
	putU32(head, static_cast<uint32_t>(r.seed >> 32));
	return head;
}

// A record is 4 bytes, plus both pixel buffers, plus 20 bytes per point. For example, 96x96 images
// with 32 points give 4 + 2*9216 + 640 = 19076 bytes.
std::vector<uint8_t> PointsFile::encodeRecord(const ImpressionPair& pair)
{
	std::vector<uint8_t> rec;
	putU32(rec, pair.finger);
	rec.insert(rec.end(), pair.a.pixels.begin(), pair.a.pixels.end());
	rec.insert(rec.end(), pair.b.pixels.begin(), pair.b.pixels.end());
	for (const PointPair& p : pair.points) {
		putF32(rec, p.xa);
		putF32(rec, p.ya);
		putF32(rec, p.xb);
		putF32(rec, p.yb);
		putF32(rec, p.turnDeg);
	}
	return rec;
}

}  // namespace kvfpgen
