/* Match-on-host G3 modules on the vendor-class USB transport, plain channel: device, fingerprint (host matcher on the Core's sensor set) and self-test API. */
#ifndef COSAPI_FACTORY_CORES_WBFMOHG3FPMODULEPURECORE_H
#define COSAPI_FACTORY_CORES_WBFMOHG3FPMODULEPURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"
#include "COSAPI/FingerprintAPI/MOHSensorSet.h"

class WBFMOHG3FPModulePureCore : public CommonCore
{
public:
	WBFMOHG3FPModulePureCore(_COSAPI_COSTYPE costype, const MOHSensorSet &set, uint64_t writeSleepMs);
	~WBFMOHG3FPModulePureCore() override;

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
