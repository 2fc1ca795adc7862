/* The THM secure-chip boot loader seen as a CCID reader: its device API. */
#ifndef COSAPI_FACTORY_CORES_CCIDFPLOADERCORE_H
#define COSAPI_FACTORY_CORES_CCIDFPLOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class CCIDFPLoaderCore : public CommonCore
{
public:
	explicit CCIDFPLoaderCore(_COSAPI_COSTYPE costype);
	~CCIDFPLoaderCore() override;

	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
