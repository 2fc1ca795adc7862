// What the image-entry tests share: labelled generated images, their
// contact share, and frames brought to VDM levels.
#pragma once

#include <cstdint>
#include <vector>

#include "FingerprintGenerator.h"

namespace idtest {

// `n` impressions of one condition, all of finger 0.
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

// A frame as a VDM sensor hands it over: grey / 4, levels 0..63.
inline std::vector<uint8_t> vdmLevels(const std::vector<uint8_t> &px)
{
	std::vector<uint8_t> v(px);
	for (uint8_t &p : v)
		p = uint8_t(p / 4);
	return v;
}

}  // namespace idtest
