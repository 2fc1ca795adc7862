/* The product values the disk families share with their disks' firmware:
 * the two sector keys of the command channel, the two host authentication
 * keys of the fingerprint and secure disks, the identity code of the
 * fingerprint disk's boot loader, the guard block that switches a QELM
 * disk's fingerprint module to its loader and the two texts of the Lumo
 * disk's device authentication.
 * A product installs the values of its disks once, before connecting;
 * until then the compiled-in test values apply. The values are never
 * logged, and every copy is wiped when it goes. */
#ifndef COSAPI_COMMANDCHANNEL_DISKSETTINGS_H
#define COSAPI_COMMANDCHANNEL_DISKSETTINGS_H

#include <array>
#include <cstddef>

#include "COSAPI/DeviceIo/CommUtility/InstalledSettings.h"

class DiskSettings : public InstalledSettings<DiskSettings>
{
public:
	static constexpr size_t kKeyLength = 32;
	static constexpr size_t kLoaderIdentityLength = 4;
	static constexpr size_t kModuleGuardLength = 128;
	static constexpr size_t kLumoPlatformLength = 18;
	static constexpr size_t kLumoWordLength = 10;
	static constexpr size_t kPinBlockPositions = 16;

	/* The compiled-in test values. */
	DiskSettings();
	~DiskSettings();
	DiskSettings(const DiskSettings &other);
	DiskSettings &operator=(const DiskSettings &other);

	/* Sector key of the secure disks and the fingerprint disks. */
	std::array<unsigned char, kKeyLength> sectorKeyA;
	/* Sector key of the Lumo disks. */
	std::array<unsigned char, kKeyLength> sectorKeyB;
	/* Host authentication keys of the fingerprint disks, by key selector. */
	std::array<std::array<unsigned char, kKeyLength>, 2> authKeys;
	/* What the fingerprint disk's boot loader answers to the handshake. */
	std::array<unsigned char, kLoaderIdentityLength> loaderIdentity;
	/* Body of the QELM disk's module loader switch. */
	std::array<unsigned char, kModuleGuardLength> moduleLoaderGuard;
	/* The Lumo disk's device authentication sector: platform identifier
	 * and word, ASCII. */
	std::array<unsigned char, kLumoPlatformLength> lumoPlatformId;
	std::array<unsigned char, kLumoWordLength> lumoAuthWord;
	/* Positions (0 to 31) of the VERIN disk's 32-byte PIN blocks: where the
	 * filler bytes of a verify block go, and where the new PIN of a change
	 * block goes. Each table names 16 distinct positions. */
	std::array<unsigned char, kPinBlockPositions> verinFillerPositions;
	std::array<unsigned char, kPinBlockPositions> verinNewPinPositions;

private:
	void wipe();
};

#endif
