/* The HID e-wallet boot loaders (APDU record images): the device API only. */
#ifndef COSAPI_FACTORY_CORES_EWALLETLOADERCORE_H
#define COSAPI_FACTORY_CORES_EWALLETLOADERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class EWalletLoaderCore : public CommonCore
{
public:
	explicit EWalletLoaderCore(_COSAPI_COSTYPE costype);
	~EWalletLoaderCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
