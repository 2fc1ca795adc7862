/* The host algorithm's reader of the decision data over arbitrary
 * bytes (StoredBytesFeed.h, shared with the randomised test). */
#include "StoredBytesFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	storedbytes::feedDecisionData(data, size);
	return 0;
}
