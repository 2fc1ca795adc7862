/* SKF keys on the HID transport that match on the sensor: the device API. */
#ifndef COSAPI_FACTORY_CORES_SKFMOSKEYCORE_H
#define COSAPI_FACTORY_CORES_SKFMOSKEYCORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SKFMOSKeyCore : public CommonCore
{
public:
	explicit SKFMOSKeyCore(_COSAPI_COSTYPE costype);
	~SKFMOSKeyCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getSKFAPI(SKFAPI **out) override;
};

#endif
