/* Base of the boot-loader device APIs that take a firmware image through
 * updateCOS: the variadic tail and its selector are read once here, the
 * download itself is each loader's own. */
#ifndef COSAPI_DEVICEAPI_LOADER_LOADERDEVAPI_H
#define COSAPI_DEVICEAPI_LOADER_LOADERDEVAPI_H

#include <cstddef>

#include "COSAPI/API/DevAPI.h"

namespace cosapi {
namespace loader {

class LoaderDevAPI : public DevAPI
{
public:
	/* image, length, callback, user pointer, selector (must be 1, else
	 * ARGUMENTBAD and nothing is sent). */
	COSRet updateCOS(void *handle, void *context, ...) final;

	/* The loader's download procedure. */
	virtual COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
					 size_t length, COSAPI_ProgressCallback callback,
					 void *user) = 0;

protected:
	/* The checks before a download sends anything: no status-parser object
	 * is RECVPARSER_INVALID, no transport BASEAPI_INVALID, a length without
	 * an image ARGUMENTBAD. */
	static COSRet downloadReady(const void *transport, const void *parser,
				    const unsigned char *image, size_t length);
};

} /* namespace loader */
} /* namespace cosapi */

#endif
