/* The product values of the SKF keys: the 32-byte guard block that the key
 * requires with the command that erases its COS. A product installs its
 * keys' value once, before connecting; until then the compiled-in test
 * value applies. Copies are wiped when they go. */
#ifndef COSAPI_SKF_SKFKEYSETTINGS_H
#define COSAPI_SKF_SKFKEYSETTINGS_H

#include <array>
#include <cstddef>

#include "COSAPI/DeviceIo/CommUtility/InstalledSettings.h"

class SKFKeySettings : public InstalledSettings<SKFKeySettings>
{
public:
	static constexpr size_t kGuardLength = 32;

	/* The compiled-in test values. */
	SKFKeySettings();
	~SKFKeySettings();
	SKFKeySettings(const SKFKeySettings &other);
	SKFKeySettings &operator=(const SKFKeySettings &other);

	std::array<unsigned char, kGuardLength> clearCosGuard;
};

#endif
