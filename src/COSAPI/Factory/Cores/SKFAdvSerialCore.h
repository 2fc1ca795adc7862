/* SKF keys of the advanced line on the serial module transport: the device
 * API and the SKF command layer. */
#ifndef COSAPI_FACTORY_CORES_SKFADVSERIALCORE_H
#define COSAPI_FACTORY_CORES_SKFADVSERIALCORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SKFAdvSerialCore : public CommonCore
{
public:
	explicit SKFAdvSerialCore(_COSAPI_COSTYPE costype);
	~SKFAdvSerialCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getSKFAPI(SKFAPI **out) override;
};

#endif
