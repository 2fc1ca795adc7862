/* Match-on-host modules of the 96 family on the vendor-class USB transport (the adapter may pause after each write): device, fingerprint and self-test API. */
#ifndef COSAPI_FACTORY_CORES_WBFMOH96FPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFMOH96FPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOH96FPModuleCore : public CommonCore
{
public:
	WBFMOH96FPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs);
	~WBFMOH96FPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;

	uint64_t writeSleepMs() const { return writeSleepMs_; }

private:
	uint64_t writeSleepMs_;
};

#endif
