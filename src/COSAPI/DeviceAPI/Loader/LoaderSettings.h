/* The product values the boot loaders of the lock modules, the serial
 * modules and the 7361 chip need: the fixed input and derivation key of the
 * encrypted-block key, and the 7361 chip's boot configuration record and
 * configuration routine. The compiled-in values are test values; a product
 * installs its own once, before connecting. Never logged; every copy is
 * wiped when it goes. */
#ifndef COSAPI_DEVICEAPI_LOADER_LOADERSETTINGS_H
#define COSAPI_DEVICEAPI_LOADER_LOADERSETTINGS_H

#include <array>
#include <cstddef>

#include "COSAPI/DeviceIo/CommUtility/InstalledSettings.h"

namespace cosapi {
namespace loader {

constexpr size_t kBlockKeyInputLength = 16;
constexpr size_t kBlockKeyDerivationLength = 24;
constexpr size_t kRom7361BootConfigLength = 32;
constexpr size_t kRom7361RoutineLength = 212;

class LoaderSettings : public InstalledSettings<LoaderSettings>
{
public:
	/* The compiled-in test values. */
	LoaderSettings();
	~LoaderSettings();
	LoaderSettings(const LoaderSettings &other);
	LoaderSettings &operator=(const LoaderSettings &other);

	/* The block key is the 3DES-EDE3-ECB decryption of blockKeyInput under
	 * blockKeyDerivation, extended by its own first 8 bytes. */
	std::array<unsigned char, kBlockKeyInputLength> blockKeyInput;
	std::array<unsigned char, kBlockKeyDerivationLength> blockKeyDerivation;
	/* Written to 0x200004BC before the 7361 chip's flash is erased. */
	std::array<unsigned char, kRom7361BootConfigLength> rom7361BootConfig;
	/* Run at 0x20002000; leaves 0x55AA55AA at 0x20003000 on success. */
	std::array<unsigned char, kRom7361RoutineLength> rom7361Routine;

private:
	void wipe();
};

} /* namespace loader */
} /* namespace cosapi */

#endif
