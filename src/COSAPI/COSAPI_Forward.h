/* The rules every COSAPI_* forwarder follows: a null connection is
 * ARGUMENTBAD; a connection without a bundle or without the interface is
 * NOT_SUPPORTED; otherwise one call whose result is returned unchanged.
 * Nothing thrown below gets out through the C interface. */
#ifndef COSAPI_COSAPI_FORWARD_H
#define COSAPI_COSAPI_FORWARD_H

#include <new>

#include "COSAPI/COSAPI.h"
#include "COSAPI/Factory/COSInstance.h"

namespace cosapi {

template<class Api, class Call>
COSRet forwardTo(const _COSAPIContext *context, Api *(COSInstance::*member)() const, Call &&call)
{
	if (!context)
		return COS_ARGUMENTBAD;
	Api *api = context->instance ? (context->instance->*member)() : nullptr;
	if (!api)
		return COS_NOT_SUPPORTED;
	try {
		return call(*api, static_cast<void *>(context->deviceHandle));
	} catch (const std::bad_alloc &) {
		return COS_HOST_MEMORY;
	} catch (...) {
		return COS_UNKOWN;
	}
}

} /* namespace cosapi */

#endif
