/* The serial fingerprint-module boot loader (APDU record images): its device API only. */
#ifndef COSAPI_FACTORY_CORES_SERIALFPLOADERCORE_H
#define COSAPI_FACTORY_CORES_SERIALFPLOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialFPLoaderCore : public CommonCore
{
public:
	explicit SerialFPLoaderCore(_COSAPI_COSTYPE costype);
	~SerialFPLoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
