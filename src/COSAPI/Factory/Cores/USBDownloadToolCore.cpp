/*
 * Hands out a BaseAPIEx_WBFKey built with its default constructor and a DevAPI_USBDownloadTool
 * from makeAPI over that adapter type; CoreArgs plays no part.
 */
#include "COSAPI/Factory/Cores/USBDownloadToolCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_USBDownloadTool.h"

USBDownloadToolCore::USBDownloadToolCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

USBDownloadToolCore::~USBDownloadToolCore() = default;

CommonCore *USBDownloadToolCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new USBDownloadToolCore(costype);
}

COSRet USBDownloadToolCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out gets COS_ARGUMENTBAD and nothing is allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet USBDownloadToolCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_USBDownloadTool>(out);
}
