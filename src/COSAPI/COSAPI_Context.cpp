/* The connection context: the I/O handle, the bundle the factory built for
 * the device type, and the device type. */
#include <cstdlib>

#include "COSAPI/COSAPI.h"
#include "COSAPI/Factory/COSFactory.h"

extern "C" {

COSRet COSAPI_Inner_InitContext(_COSAPIContext **context, DevHandle *handle,
				_COSAPI_COSTYPE costype)
{
	if (!context)
		return COS_ARGUMENTBAD;
	auto *made = static_cast<_COSAPIContext *>(std::calloc(1, sizeof(_COSAPIContext)));
	if (!made) {
		*context = nullptr;
		return COS_HOST_MEMORY;
	}
	COSInstance *instance = nullptr;
	COSRet ret = COSFactory::getCOSInstance(handle, costype, &instance);
	if (ret != COS_OK) {
		std::free(made);
		*context = nullptr;
		return ret;
	}
	made->deviceHandle = handle;
	made->instance = instance;
	made->costype = costype;
	*context = made;
	return COS_OK;
}

COSRet COSAPI_Inner_FreeContext(_COSAPIContext *context)
{
	if (!context)
		return COS_OK;
	COSFactory::releaseCOSInstance(context->instance);
	std::free(context);
	return COS_OK;
}

} /* extern "C" */
