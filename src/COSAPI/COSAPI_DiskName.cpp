/* Disk device names: "kind&first&x&second&number#third". Two names with the
 * same three text parts name one disk; the number tells which is newer. */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "COSAPI/COSAPI.h"

namespace {

// Each text part is limited to 511 characters plus the terminator when names are compared.
constexpr size_t kPartSize = 512;

struct Span {
	const char *begin;
	size_t length;
};

// The part needs room for its characters plus the terminating NUL, or COS_BUFFER_TOO_SMALL is
// returned.
COSRet copyPart(const Span &part, char *out, size_t outSize)
{
	if (outSize < part.length + 1)
		return COS_BUFFER_TOO_SMALL;
	std::memcpy(out, part.begin, part.length);
	out[part.length] = '\0';
	return COS_OK;
}

struct DiskName {
	char first[kPartSize];
	char second[kPartSize];
	char third[kPartSize];
	ssize_t number;
};

// A part too long for kPartSize is reported as a name that cannot be parsed, not as a caller
// buffer problem.
COSRet splitForCompare(const char *name, DiskName &parts)
{
	COSRet ret = COSAPI_Inner_GetDiskSeperateNames(name, parts.first, kPartSize, parts.second,
						       kPartSize, parts.third, kPartSize,
						       &parts.number);
	return ret == COS_BUFFER_TOO_SMALL ? COS_DEVNAME_PARSE_FAIL : ret;
}

} /* namespace */

extern "C" {

// Returns 1 for the listed device types and 0 for every other type.
int COSAPI_Inner_IsDiskDevice(_DEV_DEVTYPE devType)
{
	switch (devType) {
	case 17:
	case 18:
	case 19:
	case 23:
	case 24:
	case 27:
	case 31:
	case 32:
	case 33:
	case 43:
	case 50:
		return 1;
	default:
		return 0;
	}
}

// The text before the first '&' and between the second and third '&' is skipped. For example,
// "k&A&x&B&12#C" gives first "A", second "B", number 12 and third "C".
COSRet COSAPI_Inner_GetDiskSeperateNames(const char *name, char *first, size_t firstSize,
					 char *second, size_t secondSize, char *third,
					 size_t thirdSize, ssize_t *number)
{
	if (!name || !first || !second || !third || !number)
		return COS_ARGUMENTBAD;

	const char *amp[4];
	const char *from = name;
	// Each search starts just past the previous '&', so amp holds four increasing positions. A
	// name with fewer than four '&' fails.
	for (const char *&found : amp) {
		found = std::strchr(from, '&');
		if (!found)
			return COS_DEVNAME_PARSE_FAIL;
		from = found + 1;
	}
	const Span firstPart{ amp[0] + 1, static_cast<size_t>(amp[1] - amp[0] - 1) };
	const Span secondPart{ amp[2] + 1, static_cast<size_t>(amp[3] - amp[2] - 1) };

	const char *digits = amp[3] + 1;
	char *end = nullptr;
	errno = 0;
	const long long value = std::strtoll(digits, &end, 10);
	// A number with no digits, or one outside long long, gives COS_ARGUMENTBAD, which is a
	// different code from a missing separator.
	if (end == digits || errno == ERANGE)
		return COS_ARGUMENTBAD;

	// The '#' is searched for after the fourth '&', so it can be found past any text that follows
	// the digits. The third part runs from there to the end of the string.
	const char *hash = std::strchr(amp[3] + 1, '#');
	if (!hash)
		return COS_DEVNAME_PARSE_FAIL;
	const Span thirdPart{ hash + 1, std::strlen(hash + 1) };

	// All three sizes are checked before anything is copied, so a failure leaves every output
	// buffer untouched.
	if (firstSize < firstPart.length + 1 || secondSize < secondPart.length + 1 ||
	    thirdSize < thirdPart.length + 1)
		return COS_BUFFER_TOO_SMALL;
	copyPart(firstPart, first, firstSize);
	copyPart(secondPart, second, secondSize);
	copyPart(thirdPart, third, thirdSize);
	*number = static_cast<ssize_t>(value);
	return COS_OK;
}

// sameDevice is set when all three text parts match exactly. needUpdate is then 1 only if nameA's
// number is lower. For example, numbers 3 and 5 give needUpdate 1, and 5 and 3 give 0. Different
// devices always get needUpdate 0.
COSRet KV_COSAPI_Inner_IsDiskNameNeedUpdate(const char *nameA, const char *nameB,
					    int *sameDevice, int *needUpdate)
{
	if (!nameA || !nameB || !sameDevice || !needUpdate)
		return COS_ARGUMENTBAD;

	DiskName a;
	DiskName b;
	COSRet ret = splitForCompare(nameA, a);
	if (ret != COS_OK)
		return ret;
	ret = splitForCompare(nameB, b);
	if (ret != COS_OK)
		return ret;

	if (std::strcmp(a.first, b.first) == 0 && std::strcmp(a.second, b.second) == 0 &&
	    std::strcmp(a.third, b.third) == 0) {
		*sameDevice = 1;
		*needUpdate = a.number < b.number ? 1 : 0;
	} else {
		*sameDevice = 0;
		*needUpdate = 0;
	}
	return COS_OK;
}

} /* extern "C" */
