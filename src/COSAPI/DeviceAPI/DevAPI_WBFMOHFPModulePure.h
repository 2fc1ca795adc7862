/* Device API of a match-on-host fingerprint module on the vendor-class USB
 * (WBF) transport, for the operations that need no channel key. The module
 * speaks the match-on-chip device command set; what differs is what it
 * reports (record capacity and first index are fixed, the pair of module
 * values is the family's own, no command asks for it), the boot-loader
 * switch (always waits for the reply, and a dropped connection is a
 * failure), and the LED and autosuspend requests, which these modules do
 * not take.
 *
 * The 96, 160 and G3 variants and the sensor-only family are this class
 * with another profile. The secure-channel operations come from
 * DevAPI_WBFMOCFPModule; this class switches them off, and the subclasses
 * (and the sensor-only family) switch on the ones they have. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFMOHFPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFMOHFPMODULEPURE_H

#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"

class DevAPI_WBFMOHFPModulePure : public DevAPI_WBFMOCFPModule
{
public:
	static constexpr uint32_t kSupportedDevInfo = 0x169818;
	/* Reported for the record capacity and first record index. */
	static constexpr uint32_t kRecordCapacity = 1000;
	static constexpr uint32_t kFirstRecordIndex = 0;

	explicit DevAPI_WBFMOHFPModulePure(BaseAPIEx_WBFKey *transport);
	~DevAPI_WBFMOHFPModulePure() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* The caller's context goes to every exchange as it is. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet formatDevice(void *handle, void *context, unsigned char mode,
			    const unsigned char *data, size_t length) override;
	COSRet signWithSM2(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *signature, size_t *signatureLength) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Reads two unsigned longs (not used) and the int selector. */
	COSRet toLoader(void *handle, void *context, ...) override;
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length) override;
	COSRet importCommCryptKey(void *handle, void *context, const unsigned char *data,
				  size_t length) override;
	COSRet setUSBSelectiveSuspend(void *handle, void *context, uint64_t idleMs) override;
	COSRet controlLED(void *handle, void *context, uint32_t first, uint32_t state) override;

	COSRet fpModuleToLoader(void *handle, void *context);
	/* Only modules whose profile has the version-2 switch take it. */
	COSRet fpModuleToLoader_v2(void *handle, void *context);

protected:
	/* What one family reports and takes. */
	struct Profile {
		uint32_t supported;    /* getDeviceInfo mask */
		uint32_t moduleValueA; /* the pair of bits 0x20000/0x100000 */
		uint32_t moduleValueB;
		bool alwaysProductId; /* 0xA7 even without the decoder's flag */
		bool loaderV2;        /* toLoader mode 3 */
	};
	static constexpr Profile kProfile = { kSupportedDevInfo, 16, 15, false, false };

	DevAPI_WBFMOHFPModulePure(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype,
				  const Profile &profile);

	/* Channel start of the subclasses: identity, decoder, the module's IV.
	 * No time-out of its own and no drain read. */
	COSRet startChannel(void *handle, void *context, const unsigned char *path, size_t length);

	const Profile &profile() const { return profile_; }

private:
	COSRet switchToLoader(void *handle, void *context, const unsigned char *argument);

	Profile profile_;
};

#endif
