/* Device API of a match-on-host 80-series fingerprint module on a UART
 * with the SM4 secure channel held in the serial adapter: channel start,
 * arming (only on modules that take wrapped session keys), key import and
 * SM2 signing, each a single exchange. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOH80FPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOH80FPMODULE_H

#include "COSAPI/DeviceAPI/DevAPI_SerialMOH80FPModulePure.h"

class DevAPI_SerialMOH80FPModule : public DevAPI_SerialMOH80FPModulePure
{
public:
	DevAPI_SerialMOH80FPModule(BaseAPIEx_SerialFPModule *transport, _COSAPI_COSTYPE costype);
	~DevAPI_SerialMOH80FPModule() override;

	COSRet signWithSM2(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *signature, size_t *signatureLength) override;
	/* Reads the module's identity, fills the feature decoder and stores
	 * the module's IV. Does not arm the channel. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	COSRet uninitdevice(void *handle, void *context) override;
	/* A key arms the channel on modules that take wrapped session keys;
	 * elsewhere the channel stays plain. No key returns it to plain. */
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length) override;
	COSRet importCommCryptKey(void *handle, void *context, const unsigned char *data,
				  size_t length) override;

	_COSAPI_COSTYPE costype() const { return costype_; }

private:
	_COSAPI_COSTYPE costype_;
};

#endif
