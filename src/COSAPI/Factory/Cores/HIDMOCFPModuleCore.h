/* Match-on-chip modules attached as HID devices, with the secure channel:
 * device, fingerprint and self-test API over one HID key adapter. */
#ifndef COSAPI_FACTORY_CORES_HIDMOCFPMODULECORE_H
#define COSAPI_FACTORY_CORES_HIDMOCFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HIDMOCFPModuleCore : public CommonCore
{
public:
	explicit HIDMOCFPModuleCore(_COSAPI_COSTYPE costype);
	~HIDMOCFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
};

#endif
