// A frame of a sensor that nothing touches, at any grey level: an empty
// frame is bright on one sensor, dark on another, and drifts with
// temperature, so its level tells nothing about a finger. Four kinds of
// read-out, each with the read-out noise of a finger image on top:
//   flat      the level alone;
//   gradient  a gentle tilt across the window;
//   banding   row or column stripes of the read-out (alternating lines or a
//             slow ripple, and a random offset per line);
//   pattern   the sensor's fixed pattern: gain and offset per column and row.
#pragma once

#include <cstdint>
#include <vector>

namespace kvfpgen {

class Rng;

enum class EmptyKind : uint8_t { Flat = 0, Gradient = 1, Banding = 2, Pattern = 3 };
constexpr int kEmptyKindCount = 4;

class EmptyFrame {
public:
	static const char* name(EmptyKind kind);
	// width x height pixels whose mean is about `grey` (0..255; clipped
	// at the ends of the range), drawn from `rng`.
	static std::vector<uint8_t> render(Rng& rng, int width, int height, EmptyKind kind, double grey);
};

}  // namespace kvfpgen
