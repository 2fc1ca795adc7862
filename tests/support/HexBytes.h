/* "EF 01 ff ff" or "ef01ffff" -> bytes, for tests: anything but hex digits
 * is ignored, and a lone last digit is dropped. */
#ifndef TESTS_SUPPORT_HEXBYTES_H
#define TESTS_SUPPORT_HEXBYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace cosapi {
namespace test {

inline std::vector<uint8_t> hex(const std::string &text)
{
	std::vector<uint8_t> out;
	int high = -1;
	for (char c : text) {
		int v;
		if (c >= '0' && c <= '9')
			v = c - '0';
		else if (c >= 'a' && c <= 'f')
			v = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			v = c - 'A' + 10;
		else
			continue;
		if (high < 0) {
			high = v;
		} else {
			out.push_back(static_cast<uint8_t>(high << 4 | v));
			high = -1;
		}
	}
	return out;
}

} /* namespace test */
} /* namespace cosapi */

#endif
