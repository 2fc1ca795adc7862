/* Device API of a match-on-host G3 fingerprint module on a UART (templates
 * matched by the host algorithm): device information with fixed record
 * fields and the module values given at construction, firmware clear (the
 * module erases before it answers), boot-loader switch and raw commands,
 * each a single exchange. DevAPI_SerialMOHG3FPModule adds the secure
 * channel. The transport belongs to the connection. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOHG3FPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOHG3FPMODULEPURE_H

#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/SerialFPModuleDevOps.h"

class BaseAPIEx_SerialFPModule;

class DevAPI_SerialMOHG3FPModulePure : public DevAPI
{
public:
	/* first and second: the module value pair, reported second first. */
	DevAPI_SerialMOHG3FPModulePure(BaseAPIEx_SerialFPModule *transport, unsigned long first,
				       unsigned long second);
	~DevAPI_SerialMOHG3FPModulePure() override;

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
	unsigned long first_;
	unsigned long second_;
};

#endif
