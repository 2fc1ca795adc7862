/* Serial match-on-host G3 modules, plain channel: device, fingerprint (host matcher on the Core's sensor set) and self-test API. */
#ifndef COSAPI_FACTORY_CORES_SERIALMOHG3FPMODULEPURECORE_H
#define COSAPI_FACTORY_CORES_SERIALMOHG3FPMODULEPURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"
#include "COSAPI/FingerprintAPI/MOHSensorSet.h"

class SerialMOHG3FPModulePureCore : public CommonCore
{
public:
	SerialMOHG3FPModulePureCore(_COSAPI_COSTYPE costype, const MOHSensorSet &set);
	~SerialMOHG3FPModulePureCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;

private:
	MOHSensorSet set_;
};

#endif
