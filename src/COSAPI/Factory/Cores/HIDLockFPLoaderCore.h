/* The HID lock module's boot loader (APDU record images): its device API only. */
#ifndef COSAPI_FACTORY_CORES_HIDLOCKFPLOADERCORE_H
#define COSAPI_FACTORY_CORES_HIDLOCKFPLOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HIDLockFPLoaderCore : public CommonCore
{
public:
	explicit HIDLockFPLoaderCore(_COSAPI_COSTYPE costype);
	~HIDLockFPLoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
