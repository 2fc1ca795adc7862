// kvfpgen points: impression pairs of one finger with corresponding points,
// for training local descriptors. File form (little-endian): the 8 bytes
// "KVFPPAR1", u32 sensor type, width, height, pair count, points per pair,
// u64 seed; then per pair u32 finger, the pixels of A and of B (width x
// height bytes each, row by row) and per point five float32: x and y in A,
// x and y in B (-1 when the spot is outside B's window), the skin's turn
// from A to B in degrees.
#pragma once

#include <cstdint>
#include <vector>

#include "CorrespondingPoints.h"

namespace kvfpgen {

struct PointsRequest {
	int type = 29;
	uint64_t seed = 1;
	uint32_t firstFinger = 0;
	uint32_t fingers = 10;
	uint32_t pairsPerFinger = 4;
	uint32_t points = 32;
	PairSettings settings;
};

class PointsFile {
public:
	static std::vector<uint8_t> encodeHeader(const PointsRequest& request, const SensorWindow& window);
	static std::vector<uint8_t> encodeRecord(const ImpressionPair& pair);
};

}  // namespace kvfpgen
