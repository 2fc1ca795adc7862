// Takes one impression of a master finger through a sensor window: maps
// each sensor pixel onto the canvas (rotation, shift, elastic distortion),
// turns the ridge value into grey by the contact conditions and adds the
// sensor's noise. Output: width x height bytes, row by row.
#pragma once

#include <cstdint>
#include <vector>

#include "ImpressionMaps.h"
#include "ImpressionParams.h"
#include "SensorWindow.h"

namespace kvfpgen {

class MasterFinger;

class ImpressionRenderer {
public:
	static std::vector<uint8_t> render(const MasterFinger& master, const ImpressionParams& params,
	    const SensorWindow& window);
	// The same pixels, and with `maps` the contact and damage of each pixel.
	static std::vector<uint8_t> render(const MasterFinger& master, const ImpressionParams& params,
	    const SensorWindow& window, ImpressionMaps* maps);
};

}  // namespace kvfpgen
