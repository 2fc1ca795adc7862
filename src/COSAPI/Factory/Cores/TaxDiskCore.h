/* The tax disk: a QELM disk with the tax commands; sector channel with
 * key A; device, fingerprint, PIN, disk and tax API. */
#ifndef COSAPI_FACTORY_CORES_TAXDISKCORE_H
#define COSAPI_FACTORY_CORES_TAXDISKCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class TaxDiskCore : public CommonCore
{
public:
	explicit TaxDiskCore(_COSAPI_COSTYPE costype);
	~TaxDiskCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getAuthAPI(AuthAPI **out) override;
	COSRet getDiskAPI(DiskAPI **out) override;
	COSRet getTaxAPI(TaxAPI **out) override;
};

#endif
