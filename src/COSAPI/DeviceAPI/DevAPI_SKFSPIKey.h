/* Device API of the SKF keys over the SPI key transport; clear-COS is its
 * clearUserCOS. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SKFSPIKEY_H
#define COSAPI_DEVICEAPI_DEVAPI_SKFSPIKEY_H

#include "COSAPI/DeviceAPI/DevAPI_SKFKeyBase.h"

class BaseAPIEx_SPIKey;

class DevAPI_SKFSPIKey : public DevAPI_SKFKeyBase
{
public:
	/* The transport is borrowed and may be null. */
	explicit DevAPI_SKFSPIKey(BaseAPIEx_SPIKey *transport);
	~DevAPI_SKFSPIKey() override;

	COSRet clearCOS(void *handle, void *context, ...) override;
	/* 80 ED 00 00 with the product's guard block. */
	COSRet clearUserCOS(void *handle, void *context);

protected:
	BaseAPIEx *transport() const override;
	COSRet exchange(void *handle, void *context, const CmdCryptParam *crypt,
			const CmdSet &request, CmdSet &reply) override;
	const CmdCryptParam *activeCrypt() const override;

private:
	BaseAPIEx_SPIKey *transport_;
};

#endif
