/* The HID boot loader that takes encrypted blocks: its device API only. */
#ifndef COSAPI_FACTORY_CORES_HIDLOCKCOMMONLOADERCORE_H
#define COSAPI_FACTORY_CORES_HIDLOCKCOMMONLOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HIDLockCommonLoaderCore : public CommonCore
{
public:
	explicit HIDLockCommonLoaderCore(_COSAPI_COSTYPE costype);
	~HIDLockCommonLoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
