/* Device API of the common mass-storage modules: only the connection's
 * open and close; every operation but the mask query is the default. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_MASSCOMMON_H
#define COSAPI_DEVICEAPI_DEVAPI_MASSCOMMON_H

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_HalboModule;

class DevAPI_MassCommon : public DevAPI
{
public:
	explicit DevAPI_MassCommon(BaseAPIEx_HalboModule *transport);
	~DevAPI_MassCommon() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;

private:
	[[maybe_unused]] BaseAPIEx_HalboModule *transport_;
};

#endif
