/* The M630 chip's serial boot loader: its device API over the RWB line adapter. */
#ifndef COSAPI_FACTORY_CORES_SERIALM630LOADERCORE_H
#define COSAPI_FACTORY_CORES_SERIALM630LOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialM630LoaderCore : public CommonCore
{
public:
	explicit SerialM630LoaderCore(_COSAPI_COSTYPE costype);
	~SerialM630LoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
