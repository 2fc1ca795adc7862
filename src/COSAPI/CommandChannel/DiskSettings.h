/* The product values the disk families share with their disks' firmware:
 * the two sector keys of the command channel, the two host authentication
 * keys of the fingerprint disks and the identity code of their boot loader.
 * A product installs the values of its disks once, before connecting;
 * until then the compiled-in test values apply. The values are never
 * logged, and every copy is wiped when it goes. */
#ifndef COSAPI_COMMANDCHANNEL_DISKSETTINGS_H
#define COSAPI_COMMANDCHANNEL_DISKSETTINGS_H

#include <array>
#include <cstddef>

class DiskSettings
{
public:
	static constexpr size_t kKeyLength = 32;
	static constexpr size_t kLoaderIdentityLength = 4;

	/* The compiled-in test values. */
	DiskSettings();
	~DiskSettings();
	DiskSettings(const DiskSettings &other);
	DiskSettings &operator=(const DiskSettings &other);

	/* A copy of the values in force. */
	static DiskSettings current();
	/* Replaces the values in force for every adapter built later and every
	 * later authentication. */
	static void install(const DiskSettings &settings);
	static void restoreDefaults();

	/* Sector key of the secure disks and the fingerprint disks. */
	std::array<unsigned char, kKeyLength> sectorKeyA;
	/* Sector key of the Lumo disks. */
	std::array<unsigned char, kKeyLength> sectorKeyB;
	/* Host authentication keys of the fingerprint disks, by key selector. */
	std::array<std::array<unsigned char, kKeyLength>, 2> authKeys;
	/* What the fingerprint disk's boot loader answers to the handshake. */
	std::array<unsigned char, kLoaderIdentityLength> loaderIdentity;

private:
	void wipe();
};

#endif
