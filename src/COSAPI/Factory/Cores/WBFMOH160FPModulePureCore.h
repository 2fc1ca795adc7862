/* Match-on-host modules with 160-byte frames on the vendor-class USB
 * transport, plain channel: the device and self-test API. */
#ifndef COSAPI_FACTORY_CORES_WBFMOH160FPMODULEPURECORE_H
#define COSAPI_FACTORY_CORES_WBFMOH160FPMODULEPURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOH160FPModulePureCore : public CommonCore
{
public:
	explicit WBFMOH160FPModulePureCore(_COSAPI_COSTYPE costype);
	~WBFMOH160FPModulePureCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
};

#endif
