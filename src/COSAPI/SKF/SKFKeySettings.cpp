#include "COSAPI/SKF/SKFKeySettings.h"

#include <mutex>

#include <openssl/crypto.h>

namespace {

std::mutex &settingsMutex()
{
	static std::mutex mutex;
	return mutex;
}

SKFKeySettings &installed()
{
	static SKFKeySettings settings;
	return settings;
}

} /* namespace */

SKFKeySettings::SKFKeySettings()
{
	/* Test value: bytes counting up from 0xC3 in steps of 5. */
	for (size_t i = 0; i < clearCosGuard.size(); ++i)
		clearCosGuard[i] = static_cast<unsigned char>(0xC3 + 5 * i);
}

SKFKeySettings::~SKFKeySettings()
{
	OPENSSL_cleanse(clearCosGuard.data(), clearCosGuard.size());
}

SKFKeySettings::SKFKeySettings(const SKFKeySettings &other) = default;

SKFKeySettings &SKFKeySettings::operator=(const SKFKeySettings &other)
{
	if (this != &other)
		clearCosGuard = other.clearCosGuard;
	return *this;
}

SKFKeySettings SKFKeySettings::current()
{
	std::lock_guard<std::mutex> lock(settingsMutex());
	return installed();
}

void SKFKeySettings::install(const SKFKeySettings &settings)
{
	std::lock_guard<std::mutex> lock(settingsMutex());
	installed() = settings;
}

void SKFKeySettings::restoreDefaults()
{
	std::lock_guard<std::mutex> lock(settingsMutex());
	installed() = SKFKeySettings();
}
