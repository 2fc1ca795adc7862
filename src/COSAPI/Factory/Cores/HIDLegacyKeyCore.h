/* The older HID key: its device API only. */
#ifndef COSAPI_FACTORY_CORES_HIDLEGACYKEYCORE_H
#define COSAPI_FACTORY_CORES_HIDLEGACYKEYCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HIDLegacyKeyCore : public CommonCore
{
public:
	explicit HIDLegacyKeyCore(_COSAPI_COSTYPE costype);
	~HIDLegacyKeyCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
