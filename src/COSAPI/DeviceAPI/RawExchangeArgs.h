/* The reply copy rule shared by the raw pass-through device APIs: a null
 * reply pointer gets the length only; a smaller reply length is
 * BUFFER_TOO_SMALL with the length left as it was. */
#ifndef COSAPI_DEVICEAPI_RAWEXCHANGEARGS_H
#define COSAPI_DEVICEAPI_RAWEXCHANGEARGS_H

#include <algorithm>
#include <cstddef>

#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/CmdSet.h"

namespace cosapi {
namespace rawdev {

/* The raw byte-stream command set, the only one the pass-through APIs take. */
constexpr int kRawCmdSetType = 2;

inline COSRet handOut(const CmdSet &reply, unsigned char *out, size_t *outLength)
{
	const size_t n = reply.getResponseLength();
	if (!out) {
		*outLength = n;
		return COS_OK;
	}
	if (*outLength < n)
		return COS_BUFFER_TOO_SMALL;
	if (n)
		std::copy(reply.getResponseData(), reply.getResponseData() + n, out);
	*outLength = n;
	return COS_OK;
}

} /* namespace rawdev */
} /* namespace cosapi */

#endif
