#include "COSAPI/FingerprintAPI/SecureConnectionSettings.h"

namespace {

/* A DER SEQUENCE of the given total size with filler content: stands in
 * for a product's certificate. */
std::vector<uint8_t> placeholderCertificate(size_t size, uint8_t salt)
{
	std::vector<uint8_t> der(size);
	const size_t body = size - 4;
	der[0] = 0x30;
	der[1] = 0x82;
	der[2] = static_cast<uint8_t>(body >> 8);
	der[3] = static_cast<uint8_t>(body);
	for (size_t i = 4; i < size; ++i)
		der[i] = static_cast<uint8_t>(i * 7 + salt);
	return der;
}

} /* namespace */

const SecureConnectionSettings &SecureConnectionSettings::instance()
{
	static const SecureConnectionSettings settings;
	return settings;
}

SecureConnectionSettings::SecureConnectionSettings()
	: seed_{ 0x4B, 0x52, 0x56, 0x4E, 0x53, 0x44, 0x43, 0x50 },
	  ca1_(placeholderCertificate(kCa1Size, 0x11)),
	  ca2_(placeholderCertificate(kCa2Size, 0x22))
{
}
