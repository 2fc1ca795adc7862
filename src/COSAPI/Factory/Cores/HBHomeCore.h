/* HID fingerprint keys of the FE command set: device and fingerprint API
 * over one HID key adapter. */
#ifndef COSAPI_FACTORY_CORES_HBHOMECORE_H
#define COSAPI_FACTORY_CORES_HBHOMECORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HBHomeCore : public CommonCore
{
public:
	explicit HBHomeCore(_COSAPI_COSTYPE costype);
	~HBHomeCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
};

#endif
