/* Match-on-host modules of the 160 family with TXNA templates, plain
 * channel: device, self-test and TXNA template API over the vendor-class
 * USB transport. */
#ifndef COSAPI_FACTORY_CORES_WBFTXNAMOH160FPMODULEPURECORE_H
#define COSAPI_FACTORY_CORES_WBFTXNAMOH160FPMODULEPURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFTXNAMOH160FPModulePureCore : public CommonCore
{
public:
	explicit WBFTXNAMOH160FPModulePureCore(_COSAPI_COSTYPE costype);
	~WBFTXNAMOH160FPModulePureCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
	COSRet getTXNAAPI(TXNAAPI **out) override;
};

#endif
