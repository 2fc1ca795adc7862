/* The Taveno device: Taveno adapter, device, SKF and test APIs. */
#ifndef COSAPI_FACTORY_CORES_TAVENO7362CORE_H
#define COSAPI_FACTORY_CORES_TAVENO7362CORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class Taveno7362Core : public CommonCore
{
public:
	explicit Taveno7362Core(_COSAPI_COSTYPE costype);
	~Taveno7362Core() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getSKFAPI(SKFAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
};

#endif
