#include "COSAPI/CommandChannel/CCoreChannelSettings.h"

#include <openssl/crypto.h>

/* Test values: key and IV count in different steps from different starts,
 * so a swap shows at once. */
CCoreChannelSettings::CCoreChannelSettings()
{
	for (size_t i = 0; i < kLength; ++i) {
		channelKey[i] = static_cast<unsigned char>(0x3C + 5 * i);
		channelIv[i] = static_cast<unsigned char>(0xA1 + 3 * i);
	}
}

CCoreChannelSettings::~CCoreChannelSettings()
{
	wipe();
}

CCoreChannelSettings::CCoreChannelSettings(const CCoreChannelSettings &other) = default;

CCoreChannelSettings &CCoreChannelSettings::operator=(const CCoreChannelSettings &other)
{
	if (this != &other) {
		channelKey = other.channelKey;
		channelIv = other.channelIv;
	}
	return *this;
}

void CCoreChannelSettings::wipe()
{
	OPENSSL_cleanse(channelKey.data(), channelKey.size());
	OPENSSL_cleanse(channelIv.data(), channelIv.size());
}
