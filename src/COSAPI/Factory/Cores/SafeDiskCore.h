/* The secure disks: secure-disk sector channel; device and block API. */
#ifndef COSAPI_FACTORY_CORES_SAFEDISKCORE_H
#define COSAPI_FACTORY_CORES_SAFEDISKCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SafeDiskCore : public CommonCore
{
public:
	explicit SafeDiskCore(_COSAPI_COSTYPE costype);
	~SafeDiskCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getDiskAPI(DiskAPI **out) override;
};

#endif
