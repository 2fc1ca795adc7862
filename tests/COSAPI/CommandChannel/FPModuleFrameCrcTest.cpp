#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "COSAPI/CommandChannel/FPModuleFrame.h"

namespace {

/* CRC-16/KERMIT one bit at a time, straight from the polynomial. */
uint16_t bitwiseKermit(const unsigned char *data, size_t length)
{
	uint16_t crc = 0;
	for (size_t i = 0; i < length; ++i) {
		crc ^= data[i];
		for (int bit = 0; bit < 8; ++bit)
			crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : (crc >> 1);
	}
	return crc;
}

/* The wide steps and the byte-wise tail must agree with the reference for
 * every length around the step size and every start alignment, and over a
 * whole maximum-size body. */
TEST(FPModuleFrameCrc, MatchesBitwiseReferenceOverRandomData)
{
	std::mt19937 gen(20261212);
	std::uniform_int_distribution<int> byte(0, 255);
	std::vector<unsigned char> data(0xFFFF + 8);
	for (auto &b : data)
		b = static_cast<unsigned char>(byte(gen));

	for (size_t offset = 0; offset < 8; ++offset)
		for (size_t length = 0; length <= 40; ++length)
			ASSERT_EQ(FPModuleFrame::crc16(data.data() + offset, length),
				  bitwiseKermit(data.data() + offset, length))
				<< "offset " << offset << " length " << length;
	for (size_t length : { size_t{ 4097 }, size_t{ 30783 }, size_t{ 0xFFFF } })
		EXPECT_EQ(FPModuleFrame::crc16(data.data() + 3, length),
			  bitwiseKermit(data.data() + 3, length))
			<< "length " << length;
}

} /* namespace */
