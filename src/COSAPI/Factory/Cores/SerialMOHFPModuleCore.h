/* Serial match-on-host modules without a host matcher: device, fingerprint (sensor images, calibration, abort, sensor parameters) and self-test API. */
#ifndef COSAPI_FACTORY_CORES_SERIALMOHFPMODULECORE_H
#define COSAPI_FACTORY_CORES_SERIALMOHFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialMOHFPModuleCore : public CommonCore
{
public:
	explicit SerialMOHFPModuleCore(_COSAPI_COSTYPE costype);
	~SerialMOHFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
};

#endif
