// What a rendered impression is made of, per sensor pixel, for labelling
// training and benchmark images: how much of the pixel the finger touches
// and how badly the conditions damaged the ridges there (0..255 each).
#pragma once

#include <cstdint>
#include <vector>

namespace kvfpgen {

struct ImpressionMaps {
	std::vector<uint8_t> contact;
	std::vector<uint8_t> damage;
};

}  // namespace kvfpgen
