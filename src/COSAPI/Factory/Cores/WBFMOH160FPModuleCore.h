/* Match-on-host modules of the 160 family on the vendor-class USB transport: device, fingerprint and self-test API. */
#ifndef COSAPI_FACTORY_CORES_WBFMOH160FPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFMOH160FPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOH160FPModuleCore : public CommonCore
{
public:
	explicit WBFMOH160FPModuleCore(_COSAPI_COSTYPE costype);
	~WBFMOH160FPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
};

#endif
