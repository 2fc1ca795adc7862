/* Match-on-host G3 modules on the vendor-class USB transport with the secure channel: device, fingerprint (host matcher on the Core's sensor set) and self-test API. */
#ifndef COSAPI_FACTORY_CORES_WBFMOHG3FPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFMOHG3FPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"
#include "COSAPI/FingerprintAPI/MOHSensorSet.h"

class WBFMOHG3FPModuleCore : public CommonCore
{
public:
	WBFMOHG3FPModuleCore(_COSAPI_COSTYPE costype, const MOHSensorSet &set, uint64_t writeSleepMs);
	~WBFMOHG3FPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;

	uint64_t writeSleepMs() const { return writeSleepMs_; }

private:
	MOHSensorSet set_;
	uint64_t writeSleepMs_;
};

#endif
