/* The lock-type fingerprint module on the vendor-class USB interface: its device API only. */
#ifndef COSAPI_FACTORY_CORES_USBLOCKMODULECORE_H
#define COSAPI_FACTORY_CORES_USBLOCKMODULECORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class USBLockModuleCore : public CommonCore
{
public:
	explicit USBLockModuleCore(_COSAPI_COSTYPE costype);
	~USBLockModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
