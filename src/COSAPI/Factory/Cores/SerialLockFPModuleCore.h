/* The first serial lock-type fingerprint module: its device API over the serial lock adapter. */
#ifndef COSAPI_FACTORY_CORES_SERIALLOCKFPMODULECORE_H
#define COSAPI_FACTORY_CORES_SERIALLOCKFPMODULECORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialLockFPModuleCore : public CommonCore
{
public:
	explicit SerialLockFPModuleCore(_COSAPI_COSTYPE costype);
	~SerialLockFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
