/* Product values of the secure-connection modules: the 8-byte seed of the
 * certificate protection (shared with the module firmware) and the two CA
 * certificates (DER) handed to the caller with every connect reply. The
 * values here are test values; a product build replaces this unit. The
 * library only carries the certificates; it does not check them. Never
 * logged. */
#ifndef COSAPI_FINGERPRINTAPI_SECURECONNECTIONSETTINGS_H
#define COSAPI_FINGERPRINTAPI_SECURECONNECTIONSETTINGS_H

#include <cstddef>
#include <cstdint>
#include <vector>

class SecureConnectionSettings
{
public:
	static constexpr size_t kSeedSize = 8;
	static constexpr size_t kCa1Size = 967;
	static constexpr size_t kCa2Size = 1114;

	static const SecureConnectionSettings &instance();

	const std::vector<uint8_t> &protectionSeed() const { return seed_; }
	const std::vector<uint8_t> &ca1Certificate() const { return ca1_; }
	const std::vector<uint8_t> &ca2Certificate() const { return ca2_; }

private:
	SecureConnectionSettings();

	std::vector<uint8_t> seed_;
	std::vector<uint8_t> ca1_;
	std::vector<uint8_t> ca2_;
};

#endif
