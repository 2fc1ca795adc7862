/* The serial 64 x 80 match-on-host module: device, fingerprint (host matcher) and self-test API. */
#ifndef COSAPI_FACTORY_CORES_SERIALMOH80FPMODULECORE_H
#define COSAPI_FACTORY_CORES_SERIALMOH80FPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialMOH80FPModuleCore : public CommonCore
{
public:
	explicit SerialMOH80FPModuleCore(_COSAPI_COSTYPE costype);
	~SerialMOH80FPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
};

#endif
