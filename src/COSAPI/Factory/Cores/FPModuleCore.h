/* Fingerprint module keys: device and fingerprint API over one HID key
 * adapter. */
#ifndef COSAPI_FACTORY_CORES_FPMODULECORE_H
#define COSAPI_FACTORY_CORES_FPMODULECORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class FPModuleCore : public CommonCore
{
public:
	explicit FPModuleCore(_COSAPI_COSTYPE costype);
	~FPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
};

#endif
