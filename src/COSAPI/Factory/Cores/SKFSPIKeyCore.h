/* SKF keys on the SPI key transport (its adapter pauses 200 ms after each read): the device API and the SKF command layer. */
#ifndef COSAPI_FACTORY_CORES_SKFSPIKEYCORE_H
#define COSAPI_FACTORY_CORES_SKFSPIKEYCORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SKFSPIKeyCore : public CommonCore
{
public:
	explicit SKFSPIKeyCore(_COSAPI_COSTYPE costype);
	~SKFSPIKeyCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getSKFAPI(SKFAPI **out) override;
};

#endif
