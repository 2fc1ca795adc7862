/* Match-on-host modules on the vendor-class USB transport without a host matcher: device, fingerprint (sensor images, calibration, abort, sensor parameters) and self-test API. */
#ifndef COSAPI_FACTORY_CORES_WBFMOHFPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFMOHFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOHFPModuleCore : public CommonCore
{
public:
	explicit WBFMOHFPModuleCore(_COSAPI_COSTYPE costype);
	~WBFMOHFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
};

#endif
