/* Device API of a match-on-host G3 fingerprint module on a UART (templates
 * matched by the host algorithm): device information with fixed record
 * fields and the module values given at construction, firmware clear (the
 * module erases before it answers), boot-loader switch and raw commands,
 * each a single exchange. DevAPI_SerialMOHG3FPModule adds the secure
 * channel. The transport belongs to the connection. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOHG3FPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOHG3FPMODULEPURE_H

#include "COSAPI/DeviceAPI/SerialFPModuleDevAPI.h"

class DevAPI_SerialMOHG3FPModulePure : public SerialFPModuleDevAPI
{
public:
	/* first and second: the module value pair, reported second first. */
	DevAPI_SerialMOHG3FPModulePure(BaseAPIEx_SerialFPModule *transport, unsigned long first,
				       unsigned long second);
	~DevAPI_SerialMOHG3FPModulePure() override;

protected:
	unsigned long first_;
	unsigned long second_;
};

#endif
