/* SKF keys on the HID transport whose adapter forces the HID extra-read byte: the device API. */
#ifndef COSAPI_FACTORY_CORES_SKFCORE_H
#define COSAPI_FACTORY_CORES_SKFCORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SKFCore : public CommonCore
{
public:
	SKFCore(_COSAPI_COSTYPE costype, uint8_t extraRead);
	~SKFCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getSKFAPI(SKFAPI **out) override;

private:
	uint8_t extraRead_;
};

#endif
