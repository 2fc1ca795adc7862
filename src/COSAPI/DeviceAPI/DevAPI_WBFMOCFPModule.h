/* Device API of a match-on-chip fingerprint module on the vendor-class USB
 * (WBF) transport with the SM4 secure channel: initdevice starts it (the
 * module hands out the IV), setCommCryptKey arms it with a key sent wrapped
 * under the module's SM2 public key, and from then on every command of the
 * connection that passes the transport's active channel parameter travels
 * encrypted. Adds formatting and signing with the module's SM2 key.
 *
 * The channel state lives in the transport and is shared by every API
 * object of the connection; arming is not synchronised with commands on
 * other threads. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFMOCFPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFMOCFPMODULE_H

#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModulePure.h"

class DevAPI_WBFMOCFPModule : public DevAPI_WBFMOCFPModulePure
{
public:
	DevAPI_WBFMOCFPModule(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype);
	DevAPI_WBFMOCFPModule(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype,
			      unsigned char expectReply);
	~DevAPI_WBFMOCFPModule() override;

	/* mode and data are not used. */
	COSRet formatDevice(void *handle, void *context, unsigned char mode,
			    const unsigned char *data, size_t length) override;
	COSRet signWithSM2(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *signature, size_t *signatureLength) override;
	/* Starts the channel: reads the module's identity, fills the feature
	 * decoder and stores the module's IV. Does not arm it. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	COSRet uninitdevice(void *handle, void *context) override;
	/* A key arms the channel (when the module takes wrapped keys); no key
	 * returns it to plain, keeping key and IV for the next arming. */
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length) override;
	/* Hands the bytes to the module as they are; the channel stays as it is. */
	COSRet importCommCryptKey(void *handle, void *context, const unsigned char *data,
				  size_t length) override;

	_COSAPI_COSTYPE costype() const { return costype_; }

private:
	_COSAPI_COSTYPE costype_;
};

#endif
