/* A fingerprint disk running its test firmware: sector channel, device API. */
#ifndef COSAPI_FACTORY_CORES_FPDISKTESTCOSCORE_H
#define COSAPI_FACTORY_CORES_FPDISKTESTCOSCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class FPDiskTestCOSCore : public CommonCore
{
public:
	explicit FPDiskTestCOSCore(_COSAPI_COSTYPE costype);
	~FPDiskTestCOSCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
