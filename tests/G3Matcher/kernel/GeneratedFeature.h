// Features of a generated impression as the extraction makes them (for the
// tests that link the generator).
#pragma once

#include <cstring>

#include "FeatureTestUtil.h"
#include "FingerprintGenerator.h"
#include "base/G3Image.h"
#include "g3_extract.h"

namespace g3test {

// Null on a refused image.
inline Feature extractImpression(const kvfpgen::Impression &im, const g3_option *opt)
{
	uint8_t **image = G3AllocByteImage(im.width, im.height);
	std::memcpy(image[0], im.pixels.data(), im.pixels.size());
	g3_feature *f = nullptr;
	const int rc = g3_extract(image, im.width, im.height, &f, opt);
	if (!opt->opt_free_source_image)
		G3FreeImage(image);
	return Feature(rc == 0 ? f : nullptr);
}

}  // namespace g3test
