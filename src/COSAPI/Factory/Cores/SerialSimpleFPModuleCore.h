/* Plain serial devices: a raw pass-through device API over the serial pass-through adapter. */
#ifndef COSAPI_FACTORY_CORES_SERIALSIMPLEFPMODULECORE_H
#define COSAPI_FACTORY_CORES_SERIALSIMPLEFPMODULECORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialSimpleFPModuleCore : public CommonCore
{
public:
	explicit SerialSimpleFPModuleCore(_COSAPI_COSTYPE costype);
	~SerialSimpleFPModuleCore() override;

	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
