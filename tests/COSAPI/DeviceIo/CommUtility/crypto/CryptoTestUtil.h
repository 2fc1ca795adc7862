/* Hex and fixture helpers of the crypto helper tests. */
#ifndef COSAPI_TESTS_CRYPTO_CRYPTOTESTUTIL_H
#define COSAPI_TESTS_CRYPTO_CRYPTOTESTUTIL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cryptotest {

using Bytes = std::vector<unsigned char>;

Bytes fromHex(const std::string &hex);
std::string toHex(const unsigned char *data, size_t len);
inline std::string toHex(const Bytes &b)
{
	return toHex(b.data(), b.size());
}
Bytes ascii(const std::string &text);

/* "name: hex" lines of fixtures/<file>, made once with the openssl tool. */
std::map<std::string, Bytes> loadFixture(const std::string &file);

} /* namespace cryptotest */

#endif
