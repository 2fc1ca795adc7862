/* Device API of a match-on-host 80-series fingerprint module on a UART
 * (templates matched by the host algorithm): device information with fixed
 * record fields and module values, firmware clear with the 80-series erase
 * block, boot-loader switch and raw commands, each a single exchange.
 * DevAPI_SerialMOH80FPModule adds the secure channel. The transport belongs
 * to the connection. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOH80FPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOH80FPMODULEPURE_H

#include "COSAPI/DeviceAPI/SerialFPModuleDevAPI.h"

class DevAPI_SerialMOH80FPModulePure : public SerialFPModuleDevAPI
{
public:
	explicit DevAPI_SerialMOH80FPModulePure(BaseAPIEx_SerialFPModule *transport);
	~DevAPI_SerialMOH80FPModulePure() override;
};

#endif
