/* Sensor-only modules on the vendor-class USB transport, plain channel:
 * the device and self-test API. */
#ifndef COSAPI_FACTORY_CORES_WBFMOSFPMODULEPURECORE_H
#define COSAPI_FACTORY_CORES_WBFMOSFPMODULEPURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOSFPModulePureCore : public CommonCore
{
public:
	explicit WBFMOSFPModulePureCore(_COSAPI_COSTYPE costype);
	~WBFMOSFPModulePureCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
};

#endif
