/* Match-on-chip modules on the vendor-class USB transport that speak the
 * secure device connection protocol: device API, self-test API and the
 * secure fingerprint API over one WBF adapter that sleeps the row's write
 * sleep after each write. */
#ifndef COSAPI_FACTORY_CORES_WBFMOCSECUREFPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFMOCSECUREFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOCSecureFPModuleCore : public CommonCore
{
      public:
	WBFMOCSecureFPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs);
	~WBFMOCSecureFPModuleCore() override;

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
