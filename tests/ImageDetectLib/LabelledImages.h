// Labelled generated images for the image-entry tests: `n` impressions of
// one condition, all of finger 0, from a generator of the given seed.
#pragma once

#include <cstdint>
#include <vector>

#include "FingerprintGenerator.h"

namespace idtest {

inline std::vector<kvfpgen::LabelledImpression> labelled(kvfpgen::FingerprintGenerator &gen, kvfpgen::Condition c,
							 double severity, int n)
{
	std::vector<kvfpgen::LabelledImpression> out;
	for (int i = 0; i < n; ++i)
		out.push_back(gen.labelled(uint32_t(i), c, severity));
	return out;
}

// The share of the image the finger touches, from its contact map.
inline double contactShare(const kvfpgen::LabelledImpression &im)
{
	double s = 0;
	for (uint8_t v : im.maps.contact)
		s += v;
	return s / (255.0 * double(im.maps.contact.size()));
}

}  // namespace idtest
