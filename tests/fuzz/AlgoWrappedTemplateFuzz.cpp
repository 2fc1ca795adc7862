/* The host algorithm's reader of wrapped templates and probes over arbitrary
 * bytes (StoredBytesFeed.h, shared with the randomised test). */
#include "StoredBytesFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	storedbytes::feedWrapped(data, size);
	return 0;
}
