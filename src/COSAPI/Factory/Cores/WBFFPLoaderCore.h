/* The vendor-class USB boot loader of the modules: its device API only. */
#ifndef COSAPI_FACTORY_CORES_WBFFPLOADERCORE_H
#define COSAPI_FACTORY_CORES_WBFFPLOADERCORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFFPLoaderCore : public CommonCore
{
public:
	explicit WBFFPLoaderCore(_COSAPI_COSTYPE costype);
	~WBFFPLoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
