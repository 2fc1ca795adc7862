/* Match-on-chip modules on the vendor-class USB transport, plain channel:
 * the device and self-test API (no fingerprint API). */
#ifndef COSAPI_FACTORY_CORES_WBFMOCFPMODULEPURECORE_H
#define COSAPI_FACTORY_CORES_WBFMOCFPMODULEPURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOCFPModulePureCore : public CommonCore
{
public:
	WBFMOCFPModulePureCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs);
	~WBFMOCFPModulePureCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;

	uint64_t writeSleepMs() const { return writeSleepMs_; }

private:
	uint64_t writeSleepMs_;
};

#endif
