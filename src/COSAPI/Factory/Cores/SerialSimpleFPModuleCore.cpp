/*
 * Pairs the serial pass-through adapter BaseAPIEx_SerialSimple with DevAPI_SerialSimple:
 * getUserBaseAPI returns a new adapter, and getDevAPI asks makeAPI for the device API over that
 * same adapter type with no extra arguments.
 */
#include "COSAPI/Factory/Cores/SerialSimpleFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialSimple.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialSimple.h"

SerialSimpleFPModuleCore::SerialSimpleFPModuleCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

SerialSimpleFPModuleCore::~SerialSimpleFPModuleCore() = default;

CommonCore *SerialSimpleFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new SerialSimpleFPModuleCore(costype);
}

COSRet SerialSimpleFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// Null out returns COS_ARGUMENTBAD before the adapter is created.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_SerialSimple();
	return COS_OK;
}

COSRet SerialSimpleFPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_SerialSimple, DevAPI_SerialSimple>(out);
}
