/* Device API of the SKF keys over the HID key transport; every exchange
 * carries a ProtocalParam_HIDSKFKey (command byte D0). */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SKFKEY_H
#define COSAPI_DEVICEAPI_DEVAPI_SKFKEY_H

#include "COSAPI/DeviceAPI/DevAPI_SKFKeyBase.h"

class BaseAPIEx_HIDKey;

class DevAPI_SKFKey : public DevAPI_SKFKeyBase
{
public:
	/* The transport is borrowed and may be null. */
	explicit DevAPI_SKFKey(BaseAPIEx_HIDKey *transport);
	~DevAPI_SKFKey() override;

protected:
	BaseAPIEx *transport() const override;
	COSRet exchange(void *handle, void *context, const CmdCryptParam *crypt,
			const CmdSet &request, CmdSet &reply) override;
	const CmdCryptParam *activeCrypt() const override;

private:
	BaseAPIEx_HIDKey *transport_;
};

#endif
