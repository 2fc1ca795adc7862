/* The USB download tool: a raw pass-through device API only. */
#ifndef COSAPI_FACTORY_CORES_USBDOWNLOADTOOLCORE_H
#define COSAPI_FACTORY_CORES_USBDOWNLOADTOOLCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class USBDownloadToolCore : public CommonCore
{
public:
	explicit USBDownloadToolCore(_COSAPI_COSTYPE costype);
	~USBDownloadToolCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
