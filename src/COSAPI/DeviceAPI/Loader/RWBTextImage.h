/* Reader of a text download image: lines of "U", a command text and a line
 * feed. The image ends at the first line that does not start with "U"; the
 * rest is not read. The image is read in place. */
#ifndef COSAPI_DEVICEAPI_LOADER_RWBTEXTIMAGE_H
#define COSAPI_DEVICEAPI_LOADER_RWBTEXTIMAGE_H

#include <cstddef>

#include "COSAPI/COSRet.h"

namespace cosapi {
namespace loader {

class RWBTextImage
{
public:
	/* Borrows the image; null is taken as empty. */
	RWBTextImage(const unsigned char *image, size_t length);

	/* The whole image, before anything is sent: every "U" line ended by a
	 * line feed and no longer than the line buffer, else ARGUMENTBAD. */
	COSRet check() const;

	size_t offset() const { return offset_; }
	/* The text of the next line (without "U" and line feed, possibly
	 * empty), and past it. At the end of the image, or at a line that does
	 * not start with "U", end is set. A broken line is ARGUMENTBAD. */
	COSRet next(bool &end, const unsigned char *&text, size_t &textLength);

private:
	const unsigned char *image_;
	size_t length_;
	size_t offset_ = 0;
};

} /* namespace loader */
} /* namespace cosapi */

#endif
