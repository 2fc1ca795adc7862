/* Device API of a match-on-host fingerprint module, the 96 variant, for the
 * operations that need no channel key. Reports 12 for both module values
 * and always asks the module for its product id. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFMOH96FPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFMOH96FPMODULEPURE_H

#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModulePure.h"

class DevAPI_WBFMOH96FPModulePure : public DevAPI_WBFMOHFPModulePure
{
public:
	explicit DevAPI_WBFMOH96FPModulePure(BaseAPIEx_WBFKey *transport);
	~DevAPI_WBFMOH96FPModulePure() override;

protected:
	DevAPI_WBFMOH96FPModulePure(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype);

private:
	static constexpr Profile kProfile = { kSupportedDevInfo, 12, 12, true, false };
};

#endif
