/* Device API of the SKF keys over the vendor-class USB transport in cascade
 * mode; the device information goes as a CmdSet_UartUKeyEx, and there is no
 * clear-COS. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SKFUARTUKEY_H
#define COSAPI_DEVICEAPI_DEVAPI_SKFUARTUKEY_H

#include "COSAPI/DeviceAPI/DevAPI_SKFKeyBase.h"

class BaseAPIEx_WBFKey;

class DevAPI_SKFUartUKey : public DevAPI_SKFKeyBase
{
public:
	/* The transport is borrowed and may be null. */
	explicit DevAPI_SKFUartUKey(BaseAPIEx_WBFKey *transport);
	~DevAPI_SKFUartUKey() override;

protected:
	BaseAPIEx *transport() const override;
	COSRet exchange(void *handle, void *context, const CmdCryptParam *crypt,
			const CmdSet &request, CmdSet &reply) override;
	const CmdCryptParam *activeCrypt() const override;
	std::unique_ptr<CmdSetApdu> newInfoSet() const override;
	bool offersClearCOS() const override;

private:
	BaseAPIEx_WBFKey *transport_;
};

#endif
