/* SKF keys on the vendor-class USB transport: the device API and the SKF command layer. */
#ifndef COSAPI_FACTORY_CORES_SKFUKEYCORE_H
#define COSAPI_FACTORY_CORES_SKFUKEYCORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SKFUKeyCore : public CommonCore
{
public:
	explicit SKFUKeyCore(_COSAPI_COSTYPE costype);
	~SKFUKeyCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getSKFAPI(SKFAPI **out) override;
};

#endif
