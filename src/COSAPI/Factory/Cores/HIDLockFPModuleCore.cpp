/*
 * Mixes two families on one HID key adapter: DevAPI_HIDLockFPModule for the device, and the
 * FPDiskVERIN auth and disk APIs, which here are built for BaseAPIEx_HIDKey rather than a disk
 * sector adapter. No fingerprint getter is overridden.
 */
#include "COSAPI/Factory/Cores/HIDLockFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDLockFPModule.h"
#include "COSAPI/Disk/AuthAPI_FPDiskVERIN.h"
#include "COSAPI/Disk/DiskAPI_FPDiskVERIN.h"

HIDLockFPModuleCore::HIDLockFPModuleCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDLockFPModuleCore::~HIDLockFPModuleCore() = default;

CommonCore *HIDLockFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDLockFPModuleCore(costype);
}

COSRet HIDLockFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey();
	return COS_OK;
}

COSRet HIDLockFPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_HIDLockFPModule>(out);
}

// The VERIN API types are paired with the HID adapter type in makeAPI, matching what
// getUserBaseAPI hands out.
COSRet HIDLockFPModuleCore::getAuthAPI(AuthAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, AuthAPI_FPDiskVERIN>(out);
}

COSRet HIDLockFPModuleCore::getDiskAPI(DiskAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DiskAPI_FPDiskVERIN>(out);
}
