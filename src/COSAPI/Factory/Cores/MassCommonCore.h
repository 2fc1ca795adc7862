/* Common mass-storage modules: a device API that only opens and closes the connection. */
#ifndef COSAPI_FACTORY_CORES_MASSCOMMONCORE_H
#define COSAPI_FACTORY_CORES_MASSCOMMONCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class MassCommonCore : public CommonCore
{
public:
	explicit MassCommonCore(_COSAPI_COSTYPE costype);
	~MassCommonCore() override;

	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
