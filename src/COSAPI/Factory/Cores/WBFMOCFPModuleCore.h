/* Match-on-chip modules on the vendor-class USB transport with the secure
 * channel: device, fingerprint and self-test API over one WBF adapter that sleeps the
 * row's write sleep after each write. */
#ifndef COSAPI_FACTORY_CORES_WBFMOCFPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFMOCFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOCFPModuleCore : public CommonCore
{
public:
	WBFMOCFPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs);
	~WBFMOCFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;

	uint64_t writeSleepMs() const { return writeSleepMs_; }

private:
	uint64_t writeSleepMs_;
};

#endif
