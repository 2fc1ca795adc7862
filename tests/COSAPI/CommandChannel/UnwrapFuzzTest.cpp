/* Random and cut-short replies through every unwrap: each must end in a
 * result code, never read past the bytes it was given (the sanitizers
 * watch), and never deliver more than it received. Deterministic seed,
 * bounded iterations. */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx2.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "TestBytes.h"

namespace {

using namespace channeltest;
using MakeSet = std::function<std::unique_ptr<CmdSet>()>;

template<typename T>
MakeSet maker()
{
	return [] { return std::make_unique<T>(); };
}

/* Valid replies of each kind, to mutate and cut. */
const std::vector<std::string> kSeeds = {
	"4B52564EC0 000D EF01FFFF 00 00 0003 000102 3ACA",
	"4B52564EC0 001A EF01FFFF 00 01 0010 ae79ff86fe388bd80d25154781b7a417 71F2",
	"4B52564EC0 0004 AABB 9000",
	"4B52564EC0 000D EF01FFFF 00 00 0003 AA9000 65F0",
	"EF01 FFFFFFFF 07 0003 33 003D",
	"EF01 12345678 02 0004 AABB 016B",
	"EF01FFFF 00 00 0003 000102 3ACA",
	"EF01FFFF 00 01 0010 ae79ff86fe388bd80d25154781b7a417 71F2",
};

class Fuzz : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const Bytes k = testKey(), iv = testIv();
		key.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, k.data(), k.size(), iv.data(),
			       iv.size());
		for (const MakeSet &make : wbfSets) {
			wbfBuffered.push_back(make());
			wbfBare.push_back(make());
		}
		for (const MakeSet &make : serialSets)
			serialBuffered.push_back(make());
	}

	/* One input through every set of both framings, with and without a
	 * key, into sets with and without a response buffer. */
	void feed(const Bytes &input)
	{
		/* An exact-size heap copy, so any over-read trips the sanitizer. */
		std::unique_ptr<unsigned char[]> exact(new unsigned char[input.size()]);
		std::copy(input.begin(), input.end(), exact.get());
		const unsigned char *in = exact.get();

		for (auto &set : wbfBuffered) {
			for (const CmdCryptParam *k : keys()) {
				set->resetInData();
				check(wbf.unwrapCmd(k, &wbfParam, in, input.size(), set.get()), *set,
				      input.size());
			}
		}
		for (auto &set : wbfBare) {
			for (const CmdCryptParam *k : keys())
				check(wbf.unwrapCmd(k, &wbfParam, in, input.size(), set.get()), *set,
				      input.size());
		}
		for (auto &set : serialBuffered) {
			for (const CmdCryptParam *k : keys()) {
				set->resetInData();
				check(serial.unwrapCmd(k, &serialParam, in, input.size(), set.get()), *set,
				      input.size());
			}
		}
	}

	std::vector<const CmdCryptParam *> keys() const { return { nullptr, &key }; }

	void check(COSRet r, const CmdSet &set, size_t received)
	{
		static const std::set<COSRet> allowed = { 0u, 0x80000002u, 0x80000008u, 0x8000000Fu,
							  0x80000019u };
		EXPECT_TRUE(allowed.count(r)) << std::hex << r << " from " << set.getName();
		++runs;
		if (r == 0) {
			/* The lock package set takes its reply in its fields. */
			if (set.getName() != CmdSet_LockModule::kName) {
				EXPECT_LE(set.getResponseLength(), received) << set.getName();
			}
			++accepted;
		}
	}

	CmdProtocal_WBFKey wbf;
	CmdProtocal_SerialFPModule serial;
	ProtocalParam_WBFKey wbfParam;
	ProtocalParam_SerialFPModule serialParam;
	CmdCryptParam key;
	const std::vector<MakeSet> wbfSets = {
		maker<CmdSet_SModule>(),	maker<CmdSet_UKeyEx>(),	    maker<CmdSet_UKeyEx2>(),
		maker<CmdSet_BinStream>(),	maker<CmdSet_SModuleBin>(), maker<CmdSet_PureBinStream>(),
		maker<CmdSet_UartUKeyEx>(), maker<CmdSet_LockModule>(), maker<CmdSet_LockModuleBin>(),
	};
	const std::vector<MakeSet> serialSets = {
		maker<CmdSet_SModule>(),    maker<CmdSet_UKeyEx>(),    maker<CmdSet_UKeyBin>(),
		maker<CmdSet_SModuleBin>(), maker<CmdSet_BinStream>(),
	};
	std::vector<std::unique_ptr<CmdSet>> wbfBuffered, wbfBare, serialBuffered;
	size_t runs = 0;
	size_t accepted = 0;
};

TEST_F(Fuzz, TruncatedValidReplies)
{
	for (const std::string &seed : kSeeds) {
		const Bytes whole = hex(seed);
		for (size_t n = 0; n <= whole.size(); ++n)
			feed(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
	}
	EXPECT_GT(accepted, 0u);
}

TEST_F(Fuzz, MutatedValidReplies)
{
	std::mt19937 rng(0xC05A91u);
	for (int round = 0; round < 5000; ++round) {
		Bytes b = hex(kSeeds[rng() % kSeeds.size()]);
		const int edits = 1 + static_cast<int>(rng() % 4);
		for (int e = 0; e < edits; ++e) {
			switch (rng() % 4) {
			case 0: /* flip a byte */
				if (!b.empty())
					b[rng() % b.size()] = static_cast<unsigned char>(rng());
				break;
			case 1: /* cut the tail */
				b.resize(rng() % (b.size() + 1));
				break;
			case 2: /* grow a length field */
				if (b.size() > 8)
					b[5 + rng() % 4] = 0xFF;
				break;
			case 3: /* append noise */
				b.push_back(static_cast<unsigned char>(rng()));
				break;
			}
		}
		feed(b);
	}
	EXPECT_GT(accepted, 0u);
}

TEST_F(Fuzz, RandomBytes)
{
	std::mt19937 rng(0x5EED1234u);
	for (int round = 0; round < 5000; ++round) {
		Bytes b(rng() % 48);
		for (auto &byte : b)
			byte = static_cast<unsigned char>(rng());
		/* Give some inputs a valid prefix so the deeper checks run. */
		if (round % 3 == 1 && b.size() >= 7) {
			const Bytes tag = hex("4B52564EC0");
			std::copy(tag.begin(), tag.end(), b.begin());
		} else if (round % 3 == 2 && b.size() >= 4) {
			b[0] = 0xEF;
			b[1] = 0x01;
			b[2] = 0xFF;
			b[3] = 0xFF;
		}
		feed(b);
	}
	EXPECT_GT(runs, 0u);
}

} /* namespace */
