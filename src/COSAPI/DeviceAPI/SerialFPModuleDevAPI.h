/* Shared body of the serial match-on-host device APIs whose every
 * operation is a single exchange through SerialFPModuleDevOps (the 80-series
 * and G3 families): they differ only in their profile and module values. */
#ifndef COSAPI_DEVICEAPI_SERIALFPMODULEDEVAPI_H
#define COSAPI_DEVICEAPI_SERIALFPMODULEDEVAPI_H

#include <cstdint>
#include <memory>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/SerialFPModuleCommandAPI.h"
#include "COSAPI/DeviceAPI/SerialFPModuleLoaderSwitch.h"

/* The loader switch goes plain, and the module's answer is mapped. */
class SerialFPModuleDevAPI : public SerialFPModuleLoaderSwitch<SerialFPModuleCommandAPI>
{
public:
	~SerialFPModuleDevAPI() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet clearCOS(void *handle, void *context, ...) override;

	COSRet clearUserCOS(void *handle, void *context);

protected:
	SerialFPModuleDevAPI(BaseAPIEx_SerialFPModule *transport,
			     const SerialFPModuleProfile &profile,
			     uint32_t firstModuleValue, uint32_t secondModuleValue);

	std::unique_ptr<RecvParser_SModule> parser_;
	std::unique_ptr<COSFeature_FPModule> feature_;
};

#endif
