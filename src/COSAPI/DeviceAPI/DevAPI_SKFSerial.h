/* Device API of the SKF keys over the serial module transport: the device
 * information and raw commands carry the transport's channel parameters
 * (encrypted while its secure channel is armed), raw commands go as
 * CmdSet_UKeyBin, and there is no clear-COS. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SKFSERIAL_H
#define COSAPI_DEVICEAPI_DEVAPI_SKFSERIAL_H

#include "COSAPI/DeviceAPI/DevAPI_SKFKeyBase.h"

class BaseAPIEx_SerialFPModule;

class DevAPI_SKFSerial : public DevAPI_SKFKeyBase
{
public:
	/* The transport is borrowed and may be null. */
	explicit DevAPI_SKFSerial(BaseAPIEx_SerialFPModule *transport);
	~DevAPI_SKFSerial() override;

protected:
	BaseAPIEx *transport() const override;
	COSRet exchange(void *handle, void *context, const CmdCryptParam *crypt,
			const CmdSet &request, CmdSet &reply) override;
	const CmdCryptParam *activeCrypt() const override;
	bool infoUsesChannel() const override;
	bool offersClearCOS() const override;
	COSRet exchangeRaw(void *handle, void *context, const unsigned char *command,
			   size_t length, std::unique_ptr<CmdSet> &reply) override;

private:
	BaseAPIEx_SerialFPModule *transport_;
};

#endif
