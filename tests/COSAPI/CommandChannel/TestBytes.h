/* Small helpers for byte vectors in the command-channel tests. */
#ifndef TESTS_COSAPI_COMMANDCHANNEL_TESTBYTES_H
#define TESTS_COSAPI_COMMANDCHANNEL_TESTBYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace channeltest {

using Bytes = std::vector<unsigned char>;

/* "EF 01 ff ff" or "ef01ffff" -> bytes; spaces are ignored. */
inline Bytes hex(const std::string &text)
{
	Bytes out;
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
			out.push_back(static_cast<unsigned char>(high << 4 | v));
			high = -1;
		}
	}
	return out;
}

inline Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

/* The test channel key and IV (the SM4 reference key). */
inline Bytes testKey() { return hex("0123456789abcdeffedcba9876543210"); }
inline Bytes testIv() { return hex("000102030405060708090a0b0c0d0e0f"); }

} /* namespace channeltest */

#endif
