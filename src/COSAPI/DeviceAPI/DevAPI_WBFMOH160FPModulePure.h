/* Device API of a match-on-host fingerprint module, the 160 variant, for the
 * operations that need no channel key. Reports 10 and 8 for the module values. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFMOH160FPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFMOH160FPMODULEPURE_H

#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModulePure.h"

class DevAPI_WBFMOH160FPModulePure : public DevAPI_WBFMOHFPModulePure
{
public:
	explicit DevAPI_WBFMOH160FPModulePure(BaseAPIEx_WBFKey *transport);
	~DevAPI_WBFMOH160FPModulePure() override;

protected:
	DevAPI_WBFMOH160FPModulePure(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype);

private:
	static constexpr Profile kProfile = { kSupportedDevInfo, 10, 8, false, false };
};

#endif
