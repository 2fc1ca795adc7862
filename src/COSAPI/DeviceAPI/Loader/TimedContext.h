/* The private copy of a caller's connection context that the device APIs
 * make for commands with a time-out of their own. */
#ifndef COSAPI_DEVICEAPI_LOADER_TIMEDCONTEXT_H
#define COSAPI_DEVICEAPI_LOADER_TIMEDCONTEXT_H

#include <cstdint>

#include "COSAPI/BaseAPIEx.h"

namespace cosapi {
namespace loader {

/* A null context gives an all-zero copy; only the time-out is changed. */
inline COSRet timedContext(const void *context, uint64_t timeoutMs, _cosDeviceContext &out)
{
	COSRet ret = BaseAPIEx::init_cosctx(static_cast<const _cosDeviceContext *>(context), &out);
	if (ret != COS_OK)
		return ret;
	out.hasTimeout = 1;
	out.timeout = timeoutMs;
	return COS_OK;
}

} /* namespace loader */
} /* namespace cosapi */

#endif
