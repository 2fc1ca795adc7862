/* One exchange with an image module over its transport: the only point in
 * which the serial and the vendor-class USB members of the image-module
 * family differ. */
#ifndef COSAPI_FINGERPRINTAPI_IMAGEMODULELINK_H
#define COSAPI_FINGERPRINTAPI_IMAGEMODULELINK_H

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"

class CmdSet_SModule;

class ImageModuleLink
{
public:
	virtual ~ImageModuleLink() = default;
	virtual bool present() const = 0;
	/* Sends the request on the transport's current channel; the reply's
	 * status is left in reply. */
	virtual COSRet exchange(void *handle, const _cosDeviceContext *context,
				const CmdSet_SModule &request, CmdSet_SModule &reply) = 0;
};

#endif
