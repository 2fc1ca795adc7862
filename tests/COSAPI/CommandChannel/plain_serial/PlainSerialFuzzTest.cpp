/* Random and mutated reply lines through the RWB reply parser: any outcome
 * but a crash or an overrun (the sanitizers watch) is fine, and a reply
 * that parses must be consistent with its line. */
#include <gtest/gtest.h>

#include <random>

#include "../TestBytes.h"
#include "COSAPI/CommandChannel/CmdProtocal_Serial7361.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialRWB.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_RWBBinCmd.h"

namespace {

using namespace channeltest;

TEST(PlainSerialFuzz, RWBReplyLines)
{
	std::mt19937 rng(0x7361u);
	const char alphabet[] = "0123456789abcdefABCDEFUxg\n\r \0";
	const Bytes seed = { 'U', '0', '1', '0', '2', '9', '0', '0', '0', '\n' };
	CmdProtocal_SerialRWB protocal;
	for (int i = 0; i < 20000; ++i) {
		Bytes line;
		if (i % 2 == 0) {
			line = seed;
			const int edits = 1 + static_cast<int>(rng() % 4);
			for (int e = 0; e < edits; ++e) {
				const size_t at = rng() % (line.size() + 1);
				switch (rng() % 3) {
				case 0:
					if (at < line.size())
						line[at] = alphabet[rng() % (sizeof(alphabet) - 1)];
					break;
				case 1:
					line.insert(line.begin() + static_cast<long>(at),
						    alphabet[rng() % (sizeof(alphabet) - 1)]);
					break;
				default:
					if (at < line.size())
						line.erase(line.begin() + static_cast<long>(at));
				}
			}
		} else {
			line.resize(rng() % 40);
			for (auto &b : line)
				b = static_cast<unsigned char>(rng());
		}
		CmdSet_RWBBinCmd set;
		if (i % 3 == 0) {
			ASSERT_EQ(set.resetInData(), COS_OK);
		}
		const COSRet ret =
			protocal.unwrapCmd(nullptr, nullptr, line.data(), line.size(), &set);
		if (ret == COS_OK) {
			ASSERT_GE(line.size(), 6u);
			EXPECT_EQ(line.front(), 'U');
			EXPECT_EQ(line.back(), '\n');
			/* Two hex digits per byte, two bytes of status word. */
			EXPECT_EQ(set.getResponseLength(), (line.size() - 2) / 2 - 2);
		}
	}
}

} /* namespace */
