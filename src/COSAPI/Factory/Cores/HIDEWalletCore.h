/* HID e-wallets: the device API over one e-wallet adapter. */
#ifndef COSAPI_FACTORY_CORES_HIDEWALLETCORE_H
#define COSAPI_FACTORY_CORES_HIDEWALLETCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

/* Holds no state beyond what CommonCore keeps. */
class HIDEWalletCore : public CommonCore
{
public:
	explicit HIDEWalletCore(_COSAPI_COSTYPE costype);
	~HIDEWalletCore() override;

	/* Fits the catalogue's maker slot; the CoreArgs go unused. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	/* Gives a fresh adapter the caller must delete, or COS_ARGUMENTBAD on null. */
	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
