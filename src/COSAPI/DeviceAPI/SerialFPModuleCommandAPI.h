/* Raw commands through SerialFPModuleDevOps, the part every serial
 * fingerprint-module device API offers alike; the types differ in the
 * profile they give it and in what they add on top. The transport belongs
 * to the connection. */
#ifndef COSAPI_DEVICEAPI_SERIALFPMODULECOMMANDAPI_H
#define COSAPI_DEVICEAPI_SERIALFPMODULECOMMANDAPI_H

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/DeviceAPI/SerialFPModuleDevOps.h"
#include "COSAPI/DeviceAPI/SerialFPModuleProfile.h"

class BaseAPIEx_SerialFPModule;

class SerialFPModuleCommandAPI : public DevAPI
{
public:
	~SerialFPModuleCommandAPI() override;

	COSRet sendCommand(void *handle, void *context, ...) override;
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet sendCommand(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *output, size_t *outputLength);
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
			     const unsigned char *data, size_t length, unsigned char *output,
			     size_t *outputLength);

protected:
	SerialFPModuleCommandAPI(BaseAPIEx_SerialFPModule *transport,
				 const SerialFPModuleProfile &profile);

	BaseAPIEx_SerialFPModule *transport_;
	SerialFPModuleDevOps ops_;
};

#endif
