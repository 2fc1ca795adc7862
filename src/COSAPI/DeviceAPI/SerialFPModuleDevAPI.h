/* Shared body of the serial match-on-host device APIs whose every
 * operation is a single exchange through SerialFPModuleDevOps (the 80-series
 * and G3 families): they differ only in their profile and module values. */
#ifndef COSAPI_DEVICEAPI_SERIALFPMODULEDEVAPI_H
#define COSAPI_DEVICEAPI_SERIALFPMODULEDEVAPI_H

#include <cstdint>
#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/SerialFPModuleDevOps.h"
#include "COSAPI/DeviceAPI/SerialFPModuleProfile.h"

class BaseAPIEx_SerialFPModule;

class SerialFPModuleDevAPI : public DevAPI
{
public:
	~SerialFPModuleDevAPI() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet clearCOS(void *handle, void *context, ...) override;
	/* Reads two unsigned longs (not used) and the int selector: only 1. */
	COSRet toLoader(void *handle, void *context, ...) override;
	COSRet sendCommand(void *handle, void *context, ...) override;
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet clearUserCOS(void *handle, void *context);
	/* Plain, and the module's answer is mapped. */
	COSRet fpModuleToLoader(void *handle, void *context);
	COSRet sendCommand(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *output, size_t *outputLength);
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
			     const unsigned char *data, size_t length, unsigned char *output,
			     size_t *outputLength);

protected:
	SerialFPModuleDevAPI(BaseAPIEx_SerialFPModule *transport,
			     const SerialFPModuleProfile &profile,
			     uint32_t firstModuleValue, uint32_t secondModuleValue);

	BaseAPIEx_SerialFPModule *transport_;
	std::unique_ptr<RecvParser_SModule> parser_;
	std::unique_ptr<COSFeature_FPModule> feature_;
	SerialFPModuleDevOps ops_;
};

#endif
