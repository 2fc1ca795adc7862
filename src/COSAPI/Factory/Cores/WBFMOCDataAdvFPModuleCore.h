/* Data-area match-on-chip modules on the vendor-class USB transport that
 * answer state queries only when they have something to report: the
 * bundle of WBFMOCAdvFPModuleCore with the background-polling UUID-record
 * fingerprint API. */
#ifndef COSAPI_FACTORY_CORES_WBFMOCDATAADVFPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFMOCDATAADVFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/Cores/WBFMOCAdvFPModuleCore.h"

class WBFMOCDataAdvFPModuleCore : public WBFMOCAdvFPModuleCore
{
      public:
	WBFMOCDataAdvFPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs);
	~WBFMOCDataAdvFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getFPAPI(FPAPI **out) override;
};

#endif
