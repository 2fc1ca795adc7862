/* Match-on-chip modules on the vendor-class USB transport that also keep
 * TXNA templates: device, fingerprint, self-test and TXNA template API over
 * one WBF adapter. */
#ifndef COSAPI_FACTORY_CORES_WBFTXNAMOCFPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFTXNAMOCFPMODULECORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFTXNAMOCFPModuleCore : public CommonCore
{
public:
	explicit WBFTXNAMOCFPModuleCore(_COSAPI_COSTYPE costype);
	~WBFTXNAMOCFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
	COSRet getTXNAAPI(TXNAAPI **out) override;
};

#endif
