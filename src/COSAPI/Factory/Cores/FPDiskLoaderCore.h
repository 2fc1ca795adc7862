/* A fingerprint disk in its boot loader: simple-disk adapter, device API. */
#ifndef COSAPI_FACTORY_CORES_FPDISKLOADERCORE_H
#define COSAPI_FACTORY_CORES_FPDISKLOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class FPDiskLoaderCore : public CommonCore
{
public:
	explicit FPDiskLoaderCore(_COSAPI_COSTYPE costype);
	~FPDiskLoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
