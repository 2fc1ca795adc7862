/* Device API of a match-on-host fingerprint module matched by
 * the host G3 algorithm with the SM4 secure
 * channel: initdevice starts it (the module hands out the IV) and leaves it
 * plain; setCommCryptKey arms it as on the match-on-chip modules. Adds
 * signing with the module's SM2 key and the key import. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFMOHG3FPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFMOHG3FPMODULE_H

#include "COSAPI/DeviceAPI/DevAPI_WBFMOHG3FPModulePure.h"

class DevAPI_WBFMOHG3FPModule : public DevAPI_WBFMOHG3FPModulePure
{
public:
	DevAPI_WBFMOHG3FPModule(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype,
				unsigned long first, unsigned long second);
	~DevAPI_WBFMOHG3FPModule() override;

	COSRet signWithSM2(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *signature, size_t *signatureLength) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length) override;
	COSRet importCommCryptKey(void *handle, void *context, const unsigned char *data,
				  size_t length) override;
};

#endif
