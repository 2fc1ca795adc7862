/* Device API of a sensor-only (secure) fingerprint module with the SM4
 * secure channel and module authentication: initdevice starts the channel,
 * arms it with a fresh random key (when the module takes wrapped keys) and
 * has the module sign a random challenge with its SM2 key. A module whose
 * signature does not verify under the module-authentication key of
 * FPModuleDevSettings is refused, and so cannot be connected. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFMOSFPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFMOSFPMODULE_H

#include "COSAPI/DeviceAPI/DevAPI_WBFMOSFPModulePure.h"

class DevAPI_WBFMOSFPModule : public DevAPI_WBFMOSFPModulePure
{
public:
	static constexpr size_t kChannelKeyLength = 16;
	static constexpr size_t kChallengeLength = 32;
	static constexpr size_t kSignatureLength = 64; /* r then s */

	DevAPI_WBFMOSFPModule(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype);
	~DevAPI_WBFMOSFPModule() override;

	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
};

#endif
