/* Device API of a sensor-only (secure) fingerprint module on the
 * vendor-class USB (WBF) transport. Unlike the match-on-host classes, the
 * plain class already formats, signs and takes channel keys; without a
 * channel start of its own the transport never learns the module's
 * features, so a key leaves the channel plain. Raw commands refuse missing
 * arguments as bad arguments. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFMOSFPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFMOSFPMODULEPURE_H

#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModulePure.h"

class DevAPI_WBFMOSFPModulePure : public DevAPI_WBFMOHFPModulePure
{
public:
	DevAPI_WBFMOSFPModulePure(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype);
	~DevAPI_WBFMOSFPModulePure() override;

	COSRet formatDevice(void *handle, void *context, unsigned char mode,
			    const unsigned char *data, size_t length) override;
	COSRet signWithSM2(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *signature, size_t *signatureLength) override;
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length) override;
	COSRet importCommCryptKey(void *handle, void *context, const unsigned char *data,
				  size_t length) override;
	COSRet sendCommand(void *handle, void *context, ...) override;
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	COSRet sendCommand(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *output, size_t *outputLength);
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
			     const unsigned char *data, size_t length, unsigned char *output,
			     size_t *outputLength);

private:
	static constexpr Profile kProfile = { kSupportedDevInfo, 6, 6, false, false };
};

#endif
