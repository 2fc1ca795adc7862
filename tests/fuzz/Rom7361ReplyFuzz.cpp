/* Replies of the 7361 boot ROM: two ignored bytes, a 16-bit length and the
 * data, read by the one reply reader. */
#include "COSAPI/DeviceAPI/Loader/Rom7361Frame.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const ExactCopy reply(data, size);
	const unsigned char *body = nullptr;
	size_t length = 0;
	if (cosapi::rom7361::parse_cmd_recv(reply.data(), reply.size(), body, length) == COS_OK) {
		require(body >= reply.data() && body + length <= reply.data() + reply.size());
		size_t sum = 0;
		for (size_t i = 0; i < length; ++i)
			sum += body[i];
		(void)sum;
	}
	return 0;
}
