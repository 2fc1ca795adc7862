/* The USB-to-SPI bridge: mock-SPI adapter, an open-only device API and the
 * raw SPI API. */
#ifndef COSAPI_FACTORY_CORES_USBMOCKSPICORE_H
#define COSAPI_FACTORY_CORES_USBMOCKSPICORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class USBMockSPICore : public CommonCore
{
public:
	explicit USBMockSPICore(_COSAPI_COSTYPE costype);
	~USBMockSPICore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getSPIAPI(SPIAPI **out) override;
};

#endif
