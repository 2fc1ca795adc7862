/* Small helpers for byte vectors in the command-channel tests. */
#ifndef TESTS_COSAPI_COMMANDCHANNEL_TESTBYTES_H
#define TESTS_COSAPI_COMMANDCHANNEL_TESTBYTES_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/HexBytes.h"

namespace channeltest {

using Bytes = std::vector<unsigned char>;

using cosapi::test::hex;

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
