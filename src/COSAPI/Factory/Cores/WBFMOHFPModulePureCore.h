/* Match-on-host modules on the vendor-class USB transport, plain channel:
 * the device and self-test API. */
#ifndef COSAPI_FACTORY_CORES_WBFMOHFPMODULEPURECORE_H
#define COSAPI_FACTORY_CORES_WBFMOHFPMODULEPURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOHFPModulePureCore : public CommonCore
{
public:
	explicit WBFMOHFPModulePureCore(_COSAPI_COSTYPE costype);
	~WBFMOHFPModulePureCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
};

#endif
