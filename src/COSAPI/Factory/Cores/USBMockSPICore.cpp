/*
 * Pairs BaseAPIEx_USBMockSPI with two APIs: getDevAPI asks makeAPI for DevAPI_USBMockSPI and
 * getSPIAPI for SPIAPI_WBFFPModule, both over that same adapter type and with nothing beyond out.
 */
#include "COSAPI/Factory/Cores/USBMockSPICore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_USBMockSPI.h"
#include "COSAPI/DeviceAPI/DevAPI_USBMockSPI.h"
#include "COSAPI/DeviceAPI/SPIAPI_WBFFPModule.h"

USBMockSPICore::USBMockSPICore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

USBMockSPICore::~USBMockSPICore() = default;

CommonCore *USBMockSPICore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new USBMockSPICore(costype);
}

COSRet USBMockSPICore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_USBMockSPI();
	return COS_OK;
}

COSRet USBMockSPICore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_USBMockSPI, DevAPI_USBMockSPI>(out);
}

COSRet USBMockSPICore::getSPIAPI(SPIAPI **out)
{
	// The SPI class shares its name with the WBF fingerprint module family but is paired here with
	// the mock-SPI adapter type.
	return makeAPI<BaseAPIEx_USBMockSPI, SPIAPI_WBFFPModule>(out);
}
