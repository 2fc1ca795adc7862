/* The HID fingerprint keys' second device type: the same bundle as
 * HBHomeCore. */
#ifndef COSAPI_FACTORY_CORES_HBHOMEUKEYCORE_H
#define COSAPI_FACTORY_CORES_HBHOMEUKEYCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HBHomeUKeyCore : public CommonCore
{
public:
	explicit HBHomeUKeyCore(_COSAPI_COSTYPE costype);
	~HBHomeUKeyCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
};

#endif
