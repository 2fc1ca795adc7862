/*
 * Fills the loader settings with the compiled-in values and cleanses the two key arrays with
 * OPENSSL_cleanse when an object is destroyed. Copy construction is member-wise. Copy assignment
 * overwrites all four arrays, so the target's earlier key bytes are replaced rather than cleansed
 * first.
 */
#include "COSAPI/DeviceAPI/Loader/LoaderSettings.h"

#include <algorithm>

#include <openssl/crypto.h>

namespace cosapi {
namespace loader {

namespace {

/* Test values: not any product's. */
constexpr unsigned char kTestBlockKeyInput[kBlockKeyInputLength] = {
	0x3C, 0x91, 0x5E, 0x07, 0xA2, 0x68, 0xD4, 0x1B,
	0x7F, 0x20, 0xC6, 0x83, 0x59, 0xEE, 0x14, 0xB0,
};
constexpr unsigned char kTestBlockKeyDerivation[kBlockKeyDerivationLength] = {
	0x52, 0x0B, 0xE9, 0x74, 0x1D, 0xA6, 0x38, 0xC5,
	0x8E, 0x47, 0xF2, 0x19, 0x6B, 0xD0, 0x25, 0x9A,
	0x03, 0x7C, 0xB8, 0x4F, 0xE1, 0x56, 0x2A, 0x9D,
};
constexpr unsigned char kTestBootConfig[kRom7361BootConfigLength] = {
	0x4B, 0x52, 0x56, 0x4E, 0x01, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0xC0,
	0x01, 0x00, 0x5A, 0xA5, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
	0x00, 0x00, 0x00, 0x00,
};

/* A stand-in routine: Thumb-sized filler code, then its constants, which
 * begin with the first six bytes of the boot configuration record. */
std::array<unsigned char, kRom7361RoutineLength> testRoutine()
{
	std::array<unsigned char, kRom7361RoutineLength> routine{};
	constexpr size_t kConstants = 160;
	// The first 160 bytes are written in pairs. 160 is even, so i + 1 never passes the constants'
	// start.
	for (size_t i = 0; i < kConstants; i += 2) {
		routine[i] = static_cast<unsigned char>(0x00 + (i & 0x3F)); /* movs/adds */
		routine[i + 1] = 0x20;
	}
	// Bytes 160 to 165 repeat the first six bytes of the boot configuration.
	std::copy(kTestBootConfig, kTestBootConfig + 6, routine.begin() + kConstants);
	for (size_t i = kConstants + 6; i < routine.size(); ++i)
		routine[i] = static_cast<unsigned char>(i * 29);
	return routine;
}

} /* namespace */

// The routine is built in the member initializer, and the other three arrays are copied from the
// constant tables in the body.
LoaderSettings::LoaderSettings() : rom7361Routine(testRoutine())
{
	std::copy(std::begin(kTestBlockKeyInput), std::end(kTestBlockKeyInput),
		  blockKeyInput.begin());
	std::copy(std::begin(kTestBlockKeyDerivation), std::end(kTestBlockKeyDerivation),
		  blockKeyDerivation.begin());
	std::copy(std::begin(kTestBootConfig), std::end(kTestBootConfig),
		  rom7361BootConfig.begin());
}

LoaderSettings::~LoaderSettings()
{
	// Cleanses only the two key arrays; the boot configuration and the routine are not touched.
	wipe();
}

// Copies all four arrays, and each copy cleanses its own key arrays in its destructor.
LoaderSettings::LoaderSettings(const LoaderSettings &other) = default;

LoaderSettings &LoaderSettings::operator=(const LoaderSettings &other)
{
	// Self-assignment is skipped, so nothing is copied onto itself.
	if (this != &other) {
		blockKeyInput = other.blockKeyInput;
		blockKeyDerivation = other.blockKeyDerivation;
		rom7361BootConfig = other.rom7361BootConfig;
		rom7361Routine = other.rom7361Routine;
	}
	return *this;
}

void LoaderSettings::wipe()
{
	OPENSSL_cleanse(blockKeyInput.data(), blockKeyInput.size());
	OPENSSL_cleanse(blockKeyDerivation.data(), blockKeyDerivation.size());
}

} /* namespace loader */
} /* namespace cosapi */
