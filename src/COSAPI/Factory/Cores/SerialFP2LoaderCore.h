/* The serial fingerprint-module boot loader that takes encrypted blocks: its device API only. */
#ifndef COSAPI_FACTORY_CORES_SERIALFP2LOADERCORE_H
#define COSAPI_FACTORY_CORES_SERIALFP2LOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialFP2LoaderCore : public CommonCore
{
public:
	explicit SerialFP2LoaderCore(_COSAPI_COSTYPE costype);
	~SerialFP2LoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
