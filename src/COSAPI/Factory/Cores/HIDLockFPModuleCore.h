/* The lock-type fingerprint module on HID: its device API, and the PIN and
 * lock APIs of the VERIN disk whose controller it is. */
#ifndef COSAPI_FACTORY_CORES_HIDLOCKFPMODULECORE_H
#define COSAPI_FACTORY_CORES_HIDLOCKFPMODULECORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HIDLockFPModuleCore : public CommonCore
{
public:
	explicit HIDLockFPModuleCore(_COSAPI_COSTYPE costype);
	~HIDLockFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getAuthAPI(AuthAPI **out) override;
	COSRet getDiskAPI(DiskAPI **out) override;
};

#endif
