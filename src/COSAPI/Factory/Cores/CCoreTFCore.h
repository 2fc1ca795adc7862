/* The secure-element TF card: PIN, device and key-store APIs over one
 * secure-element channel adapter. */
#ifndef COSAPI_FACTORY_CORES_CCORETFCORE_H
#define COSAPI_FACTORY_CORES_CCORETFCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class CCoreTFCore : public CommonCore
{
public:
	explicit CCoreTFCore(_COSAPI_COSTYPE costype);
	~CCoreTFCore() override;

	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getAuthAPI(AuthAPI **out) override;
	COSRet getNRTBAPI(NRTBAPI **out) override;
};

#endif
