/* Serial modules whose fingers the firmware enrols: device, fingerprint (sensor images, calibration, abort) and self-test API. */
#ifndef COSAPI_FACTORY_CORES_SERIALBIOSFPMODULECORE_H
#define COSAPI_FACTORY_CORES_SERIALBIOSFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialBIOSFPModuleCore : public CommonCore
{
public:
	explicit SerialBIOSFPModuleCore(_COSAPI_COSTYPE costype);
	~SerialBIOSFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
};

#endif
