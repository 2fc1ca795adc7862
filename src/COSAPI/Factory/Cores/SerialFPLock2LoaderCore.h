/* The second serial lock module's boot loader (encrypted blocks): its device API only. */
#ifndef COSAPI_FACTORY_CORES_SERIALFPLOCK2LOADERCORE_H
#define COSAPI_FACTORY_CORES_SERIALFPLOCK2LOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialFPLock2LoaderCore : public CommonCore
{
public:
	explicit SerialFPLock2LoaderCore(_COSAPI_COSTYPE costype);
	~SerialFPLock2LoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
