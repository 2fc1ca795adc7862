/* The channel key record of the secure-element TF card's adapter: a
 * 128-byte key and a 128-byte IV, copied into the adapter's embedded key
 * record when it is built. The card's framing sends every command plain,
 * so the record never changes a byte on the wire; it is there for a card
 * that needs it. The compiled-in values are test values; a product installs
 * its own once, before connecting. Never logged; every copy is wiped when
 * it goes. */
#ifndef COSAPI_COMMANDCHANNEL_CCORECHANNELSETTINGS_H
#define COSAPI_COMMANDCHANNEL_CCORECHANNELSETTINGS_H

#include <array>
#include <cstddef>

#include "COSAPI/DeviceIo/CommUtility/InstalledSettings.h"

class CCoreChannelSettings : public InstalledSettings<CCoreChannelSettings>
{
public:
	static constexpr size_t kLength = 128;

	/* The compiled-in test values. */
	CCoreChannelSettings();
	~CCoreChannelSettings();
	CCoreChannelSettings(const CCoreChannelSettings &other);
	CCoreChannelSettings &operator=(const CCoreChannelSettings &other);

	std::array<unsigned char, kLength> channelKey;
	std::array<unsigned char, kLength> channelIv;

private:
	void wipe();
};

#endif
