#include "COSAPI/CommandChannel/CCoreChannelSettings.h"

#include <mutex>

#include <openssl/crypto.h>

namespace {

std::mutex &settingsMutex()
{
	static std::mutex mutex;
	return mutex;
}

CCoreChannelSettings &installed()
{
	static CCoreChannelSettings settings;
	return settings;
}

} /* namespace */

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

CCoreChannelSettings CCoreChannelSettings::current()
{
	std::lock_guard<std::mutex> lock(settingsMutex());
	return installed();
}

void CCoreChannelSettings::install(const CCoreChannelSettings &settings)
{
	std::lock_guard<std::mutex> lock(settingsMutex());
	installed() = settings;
}

void CCoreChannelSettings::restoreDefaults()
{
	install(CCoreChannelSettings());
}
