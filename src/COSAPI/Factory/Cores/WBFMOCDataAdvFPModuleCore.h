/* Data-area match-on-chip modules on the vendor-class USB transport that
 * answer state queries only when they have something to report: device API
 * and the background-polling UUID-record fingerprint API over one WBF
 * adapter that sleeps the row's write sleep after each write. */
#ifndef COSAPI_FACTORY_CORES_WBFMOCDATAADVFPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFMOCDATAADVFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOCDataAdvFPModuleCore : public CommonCore
{
      public:
	WBFMOCDataAdvFPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs);
	~WBFMOCDataAdvFPModuleCore() override;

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
