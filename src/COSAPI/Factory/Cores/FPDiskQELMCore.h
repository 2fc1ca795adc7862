/* The QELM fingerprint disk: sector channel with key A; device,
 * fingerprint, PIN and disk API. */
#ifndef COSAPI_FACTORY_CORES_FPDISKQELMCORE_H
#define COSAPI_FACTORY_CORES_FPDISKQELMCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class FPDiskQELMCore : public CommonCore
{
public:
	explicit FPDiskQELMCore(_COSAPI_COSTYPE costype);
	~FPDiskQELMCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getAuthAPI(AuthAPI **out) override;
	COSRet getDiskAPI(DiskAPI **out) override;
};

#endif
