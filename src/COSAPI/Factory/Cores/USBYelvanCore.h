/* Yelvan USB devices: a raw pass-through device API over one WBF key adapter. */
#ifndef COSAPI_FACTORY_CORES_USBYELVANCORE_H
#define COSAPI_FACTORY_CORES_USBYELVANCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class USBYelvanCore : public CommonCore
{
public:
	explicit USBYelvanCore(_COSAPI_COSTYPE costype);
	~USBYelvanCore() override;

	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
