/* The Halbo module, plain channel: the device API only. */
#ifndef COSAPI_FACTORY_CORES_MASSHALBOM431PURECORE_H
#define COSAPI_FACTORY_CORES_MASSHALBOM431PURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class MassHalboM431PureCore : public CommonCore
{
public:
	explicit MassHalboM431PureCore(_COSAPI_COSTYPE costype);
	~MassHalboM431PureCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
