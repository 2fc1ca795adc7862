/* Device API of the SKF keys over the vendor-class USB (WBF) transport. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SKFUKEY_H
#define COSAPI_DEVICEAPI_DEVAPI_SKFUKEY_H

#include "COSAPI/DeviceAPI/DevAPI_SKFKeyBase.h"

class BaseAPIEx_WBFKey;

class DevAPI_SKFUKey : public DevAPI_SKFKeyBase
{
public:
	/* The transport is borrowed and may be null. */
	explicit DevAPI_SKFUKey(BaseAPIEx_WBFKey *transport);
	~DevAPI_SKFUKey() override;

protected:
	BaseAPIEx *transport() const override;
	COSRet exchange(void *handle, void *context, const CmdCryptParam *crypt,
			const CmdSet &request, CmdSet &reply) override;
	const CmdCryptParam *activeCrypt() const override;

private:
	BaseAPIEx_WBFKey *transport_;
};

#endif
