#include "EmptyFrame.h"

#include <cstddef>

#include "DetMath.h"
#include "Rng.h"

namespace kvfpgen {

const char* EmptyFrame::name(EmptyKind kind)
{
	static const char* const kNames[kEmptyKindCount] = { "flat", "gradient", "banding", "pattern" };
	const int i = static_cast<int>(kind);
	return i >= 0 && i < kEmptyKindCount ? kNames[i] : "?";
}

std::vector<uint8_t> EmptyFrame::render(Rng& rng, int width, int height, EmptyKind kind, double grey)
{
	const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
	const size_t h = height > 0 ? static_cast<size_t>(height) : 0;
	std::vector<double> level(w * h, grey);
	// The read-out noise of a finger image of the same sensor: mostly 2..5
	// grey levels, as often as a finger's a noisy read-out of 6..22.
	const double noise = rng.uniform() < 0.075 ? rng.uniform(6.0, 22.0) : rng.uniform(2.0, 5.0);
	switch (kind) {
	case EmptyKind::Flat:
		break;
	case EmptyKind::Gradient: {
		// A tilt of 8..50 grey levels from corner to corner, in any
		// direction, about the frame's centre.
		const double angle = rng.uniform(0.0, 2.0 * DetMath::kPi);
		const double dx = DetMath::cos(angle), dy = DetMath::sin(angle);
		const double span = rng.uniform(8.0, 50.0);
		const double cx = (static_cast<double>(w) - 1.0) / 2.0, cy = (static_cast<double>(h) - 1.0) / 2.0;
		const double reach = cx * (dx < 0 ? -dx : dx) + cy * (dy < 0 ? -dy : dy);
		const double slope = reach > 0.0 ? span / (2.0 * reach) : 0.0;
		for (size_t y = 0; y < h; ++y) {
			for (size_t x = 0; x < w; ++x) {
				level[y * w + x] += slope * ((static_cast<double>(x) - cx) * dx + (static_cast<double>(y) - cy) * dy);
			}
		}
		break;
	}
	case EmptyKind::Banding: {
		// Stripes along rows, columns or both: a periodic part and a random
		// offset per line. The read-out alternates from line to line (period
		// 2..4) or ripples slowly (16..48 lines); a ripple of the ridges'
		// period would be faint ridges, which no block can tell apart.
		const uint32_t along = rng.below(3);  // 0 rows, 1 columns, 2 both
		for (int axis = 0; axis < 2; ++axis) {
			if (along != 2 && static_cast<int>(along) != axis) {
				continue;
			}
			const size_t lines = axis == 0 ? h : w;
			const double amplitude = rng.uniform(2.0, 12.0);
			const double period = rng.uniform() < 0.5 ? rng.uniform(2.0, 4.0) : rng.uniform(16.0, 48.0);
			const double phase = rng.uniform(0.0, 2.0 * DetMath::kPi);
			const double jitter = rng.uniform(0.0, 6.0);
			std::vector<double> offset(lines);
			for (size_t i = 0; i < lines; ++i) {
				offset[i] = amplitude * DetMath::sin(2.0 * DetMath::kPi * static_cast<double>(i) / period + phase) +
				            jitter * rng.normal();
			}
			for (size_t y = 0; y < h; ++y) {
				for (size_t x = 0; x < w; ++x) {
					level[y * w + x] += offset[axis == 0 ? y : x];
				}
			}
		}
		break;
	}
	case EmptyKind::Pattern: {
		// Per column gain and offset, weaker per row, as the read-out of
		// each line has its own amplifier: as strong as on a finger image.
		const double gain = rng.uniform(0.03, 0.12), offset = rng.uniform(3.0, 12.0);
		std::vector<double> colGain(w), colOffset(w), rowGain(h), rowOffset(h);
		for (size_t x = 0; x < w; ++x) {
			colGain[x] = gain * rng.normal();
			colOffset[x] = offset * rng.normal();
		}
		for (size_t y = 0; y < h; ++y) {
			rowGain[y] = 0.5 * gain * rng.normal();
			rowOffset[y] = 0.5 * offset * rng.normal();
		}
		for (size_t y = 0; y < h; ++y) {
			for (size_t x = 0; x < w; ++x) {
				double& v = level[y * w + x];
				v = v * (1.0 + colGain[x] + rowGain[y]) + colOffset[x] + rowOffset[y];
			}
		}
		break;
	}
	}
	std::vector<uint8_t> out(w * h);
	for (size_t i = 0; i < out.size(); ++i) {
		const long long q = DetMath::roundToInt(level[i] + noise * rng.normal());
		out[i] = static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
	}
	return out;
}

}  // namespace kvfpgen
