/* Serial match-on-host G3 modules with the secure channel: device, fingerprint (host matcher on the Core's sensor set) and self-test API. */
#ifndef COSAPI_FACTORY_CORES_SERIALMOHG3FPMODULECORE_H
#define COSAPI_FACTORY_CORES_SERIALMOHG3FPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"
#include "COSAPI/FingerprintAPI/MOHSensorSet.h"

class SerialMOHG3FPModuleCore : public CommonCore
{
public:
	SerialMOHG3FPModuleCore(_COSAPI_COSTYPE costype, const MOHSensorSet &set);
	~SerialMOHG3FPModuleCore() override;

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
