/* The text script of the THM secure-chip loader: one hexadecimal case-3
 * APDU a line, each line ended by a line feed (a carriage return before it
 * is dropped). The script ends at the first empty line, or where no line
 * feed follows (the search stops at a NUL byte); text after the last line
 * feed is not part of it. The whole image is checked before anything is
 * sent. */
#ifndef COSAPI_DEVICEAPI_LOADER_APDULINESCRIPT_H
#define COSAPI_DEVICEAPI_LOADER_APDULINESCRIPT_H

#include <cstddef>
#include <vector>

#include "COSAPI/COSRet.h"

namespace cosapi {
namespace loader {

struct ApduLine {
	size_t offset;                  /* where the line starts in the image */
	std::vector<unsigned char> apdu; /* CLA INS P1 P2 Lc and exactly Lc data bytes */
};

struct ApduLineScript {
	std::vector<ApduLine> lines;
	/* Where the script ended (the empty line, or the text without a line
	 * feed). */
	size_t endOffset = 0;

	/* An empty, odd-length or non-hexadecimal line, or one shorter than
	 * its Lc announces, is ARGUMENTBAD; a line over 2,048 characters
	 * DATA_LEN_ERROR. Bytes after the Lc data are dropped. */
	static COSRet parse(const unsigned char *image, size_t length, ApduLineScript &out);
};

} /* namespace loader */
} /* namespace cosapi */

#endif
