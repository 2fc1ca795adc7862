/* The second secure-disk kind: secure-disk sector channel; device, PIN
 * and block API. */
#ifndef COSAPI_FACTORY_CORES_SAFE2DISKCORE_H
#define COSAPI_FACTORY_CORES_SAFE2DISKCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class Safe2DiskCore : public CommonCore
{
public:
	explicit Safe2DiskCore(_COSAPI_COSTYPE costype);
	~Safe2DiskCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getAuthAPI(AuthAPI **out) override;
	COSRet getDiskAPI(DiskAPI **out) override;
};

#endif
