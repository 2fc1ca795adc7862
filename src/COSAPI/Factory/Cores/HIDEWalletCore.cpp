/*
 * Pairs BaseAPIEx_HIDEWallet, the only core here with that adapter, with DevAPI_HIDEWallet built
 * through makeAPI; no other API getter is overridden.
 */
#include "COSAPI/Factory/Cores/HIDEWalletCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDEWallet.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDEWallet.h"

HIDEWalletCore::HIDEWalletCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

HIDEWalletCore::~HIDEWalletCore() = default;

CommonCore *HIDEWalletCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new HIDEWalletCore(costype);
}

COSRet HIDEWalletCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out fails with COS_ARGUMENTBAD before allocating.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_HIDEWallet();
	return COS_OK;
}

COSRet HIDEWalletCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_HIDEWallet, DevAPI_HIDEWallet>(out);
}
