/*
 * Holds the guard block for the COS-erase command. It is filled with a compiled-in test pattern
 * when constructed and overwritten with OPENSSL_cleanse when destroyed.
 */
#include "COSAPI/SKF/SKFKeySettings.h"

#include <openssl/crypto.h>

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
	// Self-assignment skips the copy. Only the guard array is assigned; the InstalledSettings base
	// part is not.
	if (this != &other)
		clearCosGuard = other.clearCosGuard;
	return *this;
}
