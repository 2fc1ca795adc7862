/* The Lumo fingerprint disks: Lumo sector channel (key B); device,
 * fingerprint, PIN and disk API. */
#ifndef COSAPI_FACTORY_CORES_LUMODISKCORE_H
#define COSAPI_FACTORY_CORES_LUMODISKCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class LumoDiskCore : public CommonCore
{
public:
	explicit LumoDiskCore(_COSAPI_COSTYPE costype);
	~LumoDiskCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getAuthAPI(AuthAPI **out) override;
	COSRet getDiskAPI(DiskAPI **out) override;
};

#endif
