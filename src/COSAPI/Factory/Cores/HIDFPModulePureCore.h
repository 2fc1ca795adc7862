/* HID fingerprint modules, plain channel: the device API only. */
#ifndef COSAPI_FACTORY_CORES_HIDFPMODULEPURECORE_H
#define COSAPI_FACTORY_CORES_HIDFPMODULEPURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HIDFPModulePureCore : public CommonCore
{
public:
	explicit HIDFPModulePureCore(_COSAPI_COSTYPE costype);
	~HIDFPModulePureCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
