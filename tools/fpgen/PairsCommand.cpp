/*
 * Writes impression pairs with corresponding points to a binary file. A header holds the sensor
 * type, window size, pair count, points per pair and the 64-bit seed, followed by one record per
 * pair built by CorrespondingPoints::make from a FingerprintGenerator. Integers are written byte
 * by byte and coordinates as float32 bit patterns, so the byte order does not depend on the host.
 */
#include "PairsCommand.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>


namespace kvfpgen {

namespace {

// Bytes go out least significant first; for example, 0x01020304 is written as 04 03 02 01.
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

int writePairs(const PairsRequest& r, const std::string& path)
{
	FingerprintGenerator gen(r.seed, r.type);
	std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
	if (!f) {
		std::perror(path.c_str());
		return 1;
	}
	std::vector<uint8_t> head = { 'K', 'V', 'F', 'P', 'P', 'A', 'R', '1' };
	putU32(head, static_cast<uint32_t>(r.type));
	putU32(head, static_cast<uint32_t>(gen.window().width));
	putU32(head, static_cast<uint32_t>(gen.window().height));
	// The pair count is stored as a u32 product, and the loops below produce exactly fingers times
	// pairsPerFinger records.
	putU32(head, r.fingers * r.pairsPerFinger);
	putU32(head, r.points);
	putU32(head, static_cast<uint32_t>(r.seed));
	putU32(head, static_cast<uint32_t>(r.seed >> 32));
	bool written = std::fwrite(head.data(), 1, head.size(), f.get()) == head.size();
	// written guards both loops, so generation stops at the first short write and the function
	// returns 1.
	for (uint32_t i = 0; i < r.fingers && written; ++i) {
		for (uint32_t k = 0; k < r.pairsPerFinger && written; ++k) {
			// Finger numbers start at firstFinger, and k selects the k-th pair of that finger.
			const ImpressionPair pair = CorrespondingPoints::make(gen, r.firstFinger + i, k,
			    static_cast<int>(r.points), r.settings);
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
			written = std::fwrite(rec.data(), 1, rec.size(), f.get()) == rec.size();
		}
	}
	if (!written) {
		std::fprintf(stderr, "kvfpgen: cannot write %s\n", path.c_str());
		return 1;
	}
	return 0;
}

}  // namespace kvfpgen
