/*
 * Core for the TF card: one CCore channel adapter is shared by auth, device and NRTB APIs. The
 * factory builds the auth API first, so that call creates the adapter.
 */
#include "COSAPI/Factory/Cores/CCoreTFCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"
#include "COSAPI/DeviceAPI/TFCard/AuthAPI_CCoreTF.h"
#include "COSAPI/DeviceAPI/TFCard/DevAPI_CCoreTF.h"
#include "COSAPI/DeviceAPI/TFCard/NRTBAPI_CCoreTF.h"

CCoreTFCore::CCoreTFCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

CCoreTFCore::~CCoreTFCore() = default;

CommonCore *CCoreTFCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new CCoreTFCore(costype);
}

COSRet CCoreTFCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_CCore();
	return COS_OK;
}

COSRet CCoreTFCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_CCore, DevAPI_CCoreTF>(out);
}

COSRet CCoreTFCore::getAuthAPI(AuthAPI **out)
{
	return makeAPI<BaseAPIEx_CCore, AuthAPI_CCoreTF>(out);
}

// If this fails, the auth and device objects are already in their slots, and the factory then
// destroys them with the adapter last.
COSRet CCoreTFCore::getNRTBAPI(NRTBAPI **out)
{
	return makeAPI<BaseAPIEx_CCore, NRTBAPI_CCoreTF>(out);
}
