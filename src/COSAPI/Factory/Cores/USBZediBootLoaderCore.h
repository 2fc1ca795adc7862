/* The boot ROM of a sensor on the vendor-class USB interface: its device API only, no pause after writes. */
#ifndef COSAPI_FACTORY_CORES_USBZEDIBOOTLOADERCORE_H
#define COSAPI_FACTORY_CORES_USBZEDIBOOTLOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class USBZediBootLoaderCore : public CommonCore
{
public:
	explicit USBZediBootLoaderCore(_COSAPI_COSTYPE costype);
	~USBZediBootLoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
