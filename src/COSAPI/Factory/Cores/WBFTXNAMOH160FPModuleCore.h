/* Match-on-host modules of the 160 family with TXNA templates: device, fingerprint, self-test and TXNA template API over the vendor-class USB transport. */
#ifndef COSAPI_FACTORY_CORES_WBFTXNAMOH160FPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFTXNAMOH160FPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFTXNAMOH160FPModuleCore : public CommonCore
{
public:
	explicit WBFTXNAMOH160FPModuleCore(_COSAPI_COSTYPE costype);
	~WBFTXNAMOH160FPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
	COSRet getTXNAAPI(TXNAAPI **out) override;
};

#endif
