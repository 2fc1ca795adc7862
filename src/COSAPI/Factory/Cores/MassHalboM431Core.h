/* The Halbo match-on-chip module behind its mass-storage interface, with
 * the secure channel: device, fingerprint and self-test API. */
#ifndef COSAPI_FACTORY_CORES_MASSHALBOM431CORE_H
#define COSAPI_FACTORY_CORES_MASSHALBOM431CORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class MassHalboM431Core : public CommonCore
{
public:
	explicit MassHalboM431Core(_COSAPI_COSTYPE costype);
	~MassHalboM431Core() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
};

#endif
