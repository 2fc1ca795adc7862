/* Device API of a match-on-host 80-series fingerprint module on a UART
 * (templates matched by the host algorithm): device information with fixed
 * record fields and module values, firmware clear with the 80-series erase
 * block, boot-loader switch and raw commands, each a single exchange.
 * DevAPI_SerialMOH80FPModule adds the secure channel. The transport belongs
 * to the connection. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOH80FPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOH80FPMODULEPURE_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/SerialFPModuleDevOps.h"

class BaseAPIEx_SerialFPModule;

class DevAPI_SerialMOH80FPModulePure : public DevAPI
{
public:
	explicit DevAPI_SerialMOH80FPModulePure(BaseAPIEx_SerialFPModule *transport);
	~DevAPI_SerialMOH80FPModulePure() override;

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
	BaseAPIEx_SerialFPModule *transport_;
	std::unique_ptr<RecvParser_SModule> parser_;
	std::unique_ptr<COSFeature_FPModule> feature_;
	SerialFPModuleDevOps ops_;
};

#endif
