/* The 7361 chip's boot ROM on a serial port: its device API over the pass-through adapter. */
#ifndef COSAPI_FACTORY_CORES_SERIAL7361LOADERCORE_H
#define COSAPI_FACTORY_CORES_SERIAL7361LOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class Serial7361LoaderCore : public CommonCore
{
public:
	explicit Serial7361LoaderCore(_COSAPI_COSTYPE costype);
	~Serial7361LoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
