/* The host algorithm's image utilities over arbitrary bytes
 * (ImageBytesFeed.h, shared with the randomised test). */
#include "ImageBytesFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	imagefeed::feedImageUtilities(data, size);
	return 0;
}
