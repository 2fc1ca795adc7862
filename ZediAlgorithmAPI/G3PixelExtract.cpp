/*
 * Copies a flat pixel block into a new byte image, extracts features from it, and frees the copy
 * unless the options leave that to extraction; on failure *out ends up null.
 */
#include "G3PixelExtract.h"

#include <cstring>

#include "g3_base.h"
#include "g3_extract.h"

extern "C" {

int g3_extract_pixels(const uint8_t *pixels, int width, int height, g3_feature **out, const g3_option *opt)
{
	// A null out is refused before anything else is touched.
	if (!out)
		return -1002;
	*out = nullptr;
	if (!pixels || width <= 0 || height <= 0)
		return -1007;
	if (!opt)
		return -1002;
	uint8_t **image = G3AllocByteImage(width, height);
	if (!image)
		return -1000;
	std::memcpy(image[0], pixels, size_t(width) * size_t(height));
	const int rc = g3_extract(image, width, height, out, opt);
	// The extraction releases its source itself when so configured.
	if (!opt->opt_free_source_image)
		G3FreeImage(image);
	if (rc != 0) {
		g3_free_features(*out);
		*out = nullptr;
	}
	return rc;
}

} // extern "C"
