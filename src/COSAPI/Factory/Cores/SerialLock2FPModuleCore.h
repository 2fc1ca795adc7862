/* The second serial lock-type fingerprint module: its device API over the serial lock adapter. */
#ifndef COSAPI_FACTORY_CORES_SERIALLOCK2FPMODULECORE_H
#define COSAPI_FACTORY_CORES_SERIALLOCK2FPMODULECORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialLock2FPModuleCore : public CommonCore
{
public:
	explicit SerialLock2FPModuleCore(_COSAPI_COSTYPE costype);
	~SerialLock2FPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
