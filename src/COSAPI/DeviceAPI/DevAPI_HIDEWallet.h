/* Device API of the HID e-wallets: sets up and tears down the enciphered
 * command channel and passes raw commands through it. The channel key is
 * the caller's; it travels wrapped with the e-wallet's RSA key, once the
 * host has checked that key against the maker's signature. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_HIDEWALLET_H
#define COSAPI_DEVICEAPI_DEVAPI_HIDEWALLET_H

#include <cstdint>
#include <memory>
#include <vector>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"

class BaseAPIEx_HIDEWallet;

class DevAPI_HIDEWallet : public DevAPI
{
public:
	explicit DevAPI_HIDEWallet(BaseAPIEx_HIDEWallet *transport);
	~DevAPI_HIDEWallet() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Closes an open channel on the device first; if that fails the I/O
	 * handle stays open. */
	COSRet uninitdevice(void *handle, void *context) override;
	/* A null key or length 0 closes the channel; otherwise opens it with
	 * the key (1 to 128 bytes; the cipher uses the first 32). */
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length) override;
	/* Reads: command, length, output, output length (in/out). The reply
	 * comes back as the e-wallet sent it. */
	COSRet sendCommand(void *handle, void *context, ...) override;

private:
	using Bytes = std::vector<unsigned char>;

	/* One set-up APDU, plain; reply data in out when given. */
	COSRet apdu(void *handle, void *context, uint8_t ins, const Bytes *data, Bytes *out);
	COSRet openChannel(void *handle, void *context, const unsigned char *key, size_t length);
	COSRet closeChannel(void *handle, void *context);

	BaseAPIEx_HIDEWallet *transport_;
	std::unique_ptr<RecvParser_SKF> parser_;
};

#endif
