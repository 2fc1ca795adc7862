/* Match-on-chip modules on HID that also keep TXNA templates: device,
 * fingerprint, self-test and TXNA template API over one HID key adapter. */
#ifndef COSAPI_FACTORY_CORES_HIDTXNAMOCFPMODULECORE_H
#define COSAPI_FACTORY_CORES_HIDTXNAMOCFPMODULECORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HIDTXNAMOCFPModuleCore : public CommonCore
{
public:
	explicit HIDTXNAMOCFPModuleCore(_COSAPI_COSTYPE costype);
	~HIDTXNAMOCFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
	COSRet getTXNAAPI(TXNAAPI **out) override;
};

#endif
