/* Device API of a match-on-chip fingerprint module attached as a USB HID
 * device, with the module commands: device information, formatting, SM2
 * signing, the boot-loader switch, firmware clear and the SM4 secure channel
 * (initdevice starts it with the module's IV, setCommCryptKey arms it with a
 * key sent wrapped under the module's SM2 public key).
 *
 * Every exchange passes the caller's context unchanged. The channel state
 * lives in the HID adapter and is shared by every API object of the
 * connection. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_HIDMOCFPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_HIDMOCFPMODULE_H

#include <memory>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModulePure.h"
#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"
#include "COSAPI/DeviceAPI/FPModuleDevSteps.h"

class DevAPI_HIDMOCFPModule : public DevAPI_HIDMOCFPModulePure
{
public:
	/* The _COSAPI_DevInfo request flags this class fills (no chip id). */
	static constexpr uint32_t kSupportedDevInfo = 0x169818;
	/* The pause between reading the module's identity and starting the channel. */
	static constexpr int kChannelStartDelayMs = 10;

	DevAPI_HIDMOCFPModule(BaseAPIEx_HIDKey *transport, _COSAPI_COSTYPE costype);
	~DevAPI_HIDMOCFPModule() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* mode and data are not used. */
	COSRet formatDevice(void *handle, void *context, unsigned char mode,
			    const unsigned char *data, size_t length) override;
	COSRet signWithSM2(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *signature, size_t *signatureLength) override;
	/* Sets up the lock, reads the module's identity, fills the feature
	 * decoder and stores the module's IV. Does not arm the channel. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	COSRet uninitdevice(void *handle, void *context) override;
	/* Reads nothing further: clears the user firmware. */
	COSRet clearCOS(void *handle, void *context, ...) override;
	/* Reads two unsigned longs (not used) and the int selector, which must be 1. */
	COSRet toLoader(void *handle, void *context, ...) override;
	/* A key arms the channel (when the module takes wrapped keys); no key
	 * returns it to plain, keeping key and IV for the next arming. */
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length) override;
	/* Hands the bytes to the module as they are; the channel stays as it is. */
	COSRet importCommCryptKey(void *handle, void *context, const unsigned char *data,
				  size_t length) override;

	COSRet clearUserCOS(void *handle, void *context);
	/* Waits for the module's reply; any exchange failure is returned. */
	COSRet fpModuleToLoader(void *handle, void *context);

	_COSAPI_COSTYPE costype() const { return costype_; }

private:
	FPModuleDevSteps steps() { return FPModuleDevSteps(link_, parser_.get()); }

	std::unique_ptr<RecvParser_SModule> parser_;
	std::unique_ptr<COSFeature_FPModule> feature_;
	_COSAPI_COSTYPE costype_;
};

#endif
