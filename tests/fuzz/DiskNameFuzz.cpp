/* Disk device names ("kind&first&x&second&number#third") as enumeration
 * reports them: split into parts, and two names compared. Input: the two
 * names, separated by the first NUL. */
#include <sys/types.h>

#include <cstring>

#include "COSAPI/COSAPI.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
	const size_t firstLength = nul ? static_cast<size_t>(nul - data) : size;
	const ExactString a(data, firstLength);
	const ExactString b(nul ? nul + 1 : data + size, nul ? size - firstLength - 1 : 0);

	char first[64], second[64], third[64];
	ssize_t number = 0;
	if (COSAPI_Inner_GetDiskSeperateNames(a.c_str(), first, sizeof first, second,
					      sizeof second, third, sizeof third,
					      &number) == COS_OK)
		require(std::memchr(first, 0, sizeof first) && std::memchr(second, 0, sizeof second) &&
			std::memchr(third, 0, sizeof third));

	int same = -1, update = -1;
	if (KV_COSAPI_Inner_IsDiskNameNeedUpdate(a.c_str(), b.c_str(), &same, &update) == COS_OK)
		require((same == 0 || same == 1) && (update == 0 || update == 1));
	return 0;
}
