/* Serial match-on-chip modules, plain channel: the device API only. */
#ifndef COSAPI_FACTORY_CORES_SERIALFPMODULEPURECORE_H
#define COSAPI_FACTORY_CORES_SERIALFPMODULEPURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialFPModulePureCore : public CommonCore
{
public:
	explicit SerialFPModulePureCore(_COSAPI_COSTYPE costype);
	~SerialFPModulePureCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
