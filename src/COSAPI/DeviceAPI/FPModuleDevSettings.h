/* The firmware-defined values that the fingerprint-module device APIs send:
 * the module's SM2 public key that wraps the channel key, the two
 * boot-loader switch arguments and the erase authorization blocks. A product
 * installs the values of its modules once, before connecting; until then
 * the compiled-in defaults of FPModuleDevCmd.h apply. Every copy is wiped
 * when it goes. */
#ifndef COSAPI_DEVICEAPI_FPMODULEDEVSETTINGS_H
#define COSAPI_DEVICEAPI_FPMODULEDEVSETTINGS_H

#include <array>

#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"
#include "COSAPI/DeviceIo/CommUtility/InstalledSettings.h"

class FPModuleDevSettings : public InstalledSettings<FPModuleDevSettings>
{
public:
	/* The compiled-in defaults. */
	FPModuleDevSettings();
	~FPModuleDevSettings();
	FPModuleDevSettings(const FPModuleDevSettings &other);
	FPModuleDevSettings &operator=(const FPModuleDevSettings &other);

	std::array<unsigned char, cosapi::fpdev::kModulePublicKeyLength> modulePublicKey;
	std::array<unsigned char, cosapi::fpdev::kLoaderArgumentLength> loaderArgumentV1;
	std::array<unsigned char, cosapi::fpdev::kLoaderArgumentLength> loaderArgumentV2;
	std::array<unsigned char, cosapi::fpdev::kEraseAuthorizationLength> eraseAuthorization;
	/* The serial 80-series modules' own block. */
	std::array<unsigned char, cosapi::fpdev::kEraseAuthorizationLength> moh80EraseAuthorization;
	/* Checks a sensor-only module's signature over the host's challenge. */
	std::array<unsigned char, cosapi::fpdev::kModulePublicKeyLength> moduleAuthPublicKey;

private:
	void wipe();
};

#endif
