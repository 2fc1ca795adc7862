/*
 * Carries one byte from the catalogue's CoreArgs into the BaseAPIEx_HIDKey adapter that
 * getUserBaseAPI creates. The fingerprint, device and SKF getters are requested from makeAPI with
 * that adapter type.
 */
#include "COSAPI/Factory/Cores/SKFCore.h"

#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFKey.h"
#include "COSAPI/SKF/SKFAPI_SKFKey.h"

SKFCore::SKFCore(_COSAPI_COSTYPE costype, uint8_t extraRead)
	: CommonCore(costype), extraRead_(extraRead)
{
}

SKFCore::~SKFCore() = default;

CommonCore *SKFCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	// This is the only maker here that reads CoreArgs. args.extraRead is copied into extraRead_ at
	// creation, so later changes to args do not reach this core.
	return new SKFCore(costype, args.extraRead);
}

COSRet SKFCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDKey(extraRead_);
	return COS_OK;
}

COSRet SKFCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, FPAPI_SKFKey>(out);
}

COSRet SKFCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, DevAPI_SKFKey>(out);
}

COSRet SKFCore::getSKFAPI(SKFAPI **out)
{
	return makeAPI<BaseAPIEx_HIDKey, SKFAPI_SKFKey>(out);
}
