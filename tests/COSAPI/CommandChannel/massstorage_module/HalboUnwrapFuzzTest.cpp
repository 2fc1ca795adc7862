/* Deterministic fuzz of the Halbo reply parser: valid frames (plain and
 * encrypted) mutated, cut and padded, plus pure noise. Every input gets one
 * of the framing's codes, and an accepted reply never reports more than
 * the received bytes hold. Under ASan any read past the input shows. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdProtocal_HalboModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"

namespace {

using Bytes = std::vector<unsigned char>;

/* The frame built by hand here: plain body, bitwise CRC. */
uint16_t kermit(const Bytes &body)
{
	uint16_t crc = 0;
	for (unsigned char b : body) {
		crc ^= b;
		for (int i = 0; i < 8; ++i)
			crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : (crc >> 1);
	}
	return crc;
}

Bytes frame(const Bytes &body, uint8_t flag)
{
	Bytes out = { 0xEF, 0x01, 0xFF, 0xFF, 0x00, flag,
		      static_cast<unsigned char>(body.size() >> 8),
		      static_cast<unsigned char>(body.size()) };
	out.insert(out.end(), body.begin(), body.end());
	const uint16_t crc = kermit(body);
	out.push_back(static_cast<unsigned char>(crc >> 8));
	out.push_back(static_cast<unsigned char>(crc));
	return out;
}

TEST(HalboUnwrapFuzz, MutatedRepliesGetACodeNeverACrash)
{
	std::mt19937 rng(0x4A1B0u);
	auto byte = [&]() { return static_cast<unsigned char>(rng() & 0xFF); };

	const std::vector<unsigned char> zero(16, 0x00);
	CmdCryptParam key;
	ASSERT_EQ(key.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, zero.data(), 16, zero.data(), 16),
		  COS_OK);
	const std::set<COSRet> allowed = { COS_OK, COS_RECEIVE_DATA_INVALID, COS_ARGUMENTBAD,
					   COS_CRYPTO_FAIL, COS_BUFFER_TOO_SMALL };
	CmdProtocal_HalboModule framing;
	size_t accepted = 0;

	for (int iteration = 0; iteration < 10000; ++iteration) {
		Bytes body(rng() % 40, 0);
		for (auto &b : body)
			b = byte();
		/* A multiple of 16 now and then, so some pass the cipher's
		 * block check and fail (or pass) on the padding. */
		if (iteration % 3 == 0)
			body.resize((body.size() / 16 + 1) * 16, 0x10);
		Bytes in = frame(body, static_cast<uint8_t>(rng() % 3));

		switch (rng() % 5) {
		case 0: /* flip bits */
			for (unsigned k = rng() % 4; k > 0 && !in.empty(); --k)
				in[rng() % in.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
			break;
		case 1: /* cut */
			in.resize(rng() % (in.size() + 1));
			break;
		case 2: /* declared length changed */
			in[6] = byte();
			in[7] = byte();
			break;
		case 3: /* filler after the frame, as a long read brings */
			in.resize(in.size() + rng() % 64, byte());
			break;
		default: /* noise */
			in.assign(rng() % 48, 0);
			for (auto &b : in)
				b = byte();
			break;
		}
		/* An exact-size heap copy so ASan sees any overrun. */
		std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size()]);
		std::copy(in.begin(), in.end(), exact.get());

		const CmdCryptParam *useKey = (rng() % 2) ? &key : nullptr;
		CmdSet_SModule reply;
		if (rng() % 2) {
			ASSERT_EQ(reply.resetInData(), COS_OK);
		}
		const COSRet r = framing.unwrapCmd(useKey, nullptr, exact.get(), in.size(), &reply);
		ASSERT_TRUE(allowed.count(r)) << std::hex << r;
		if (r == COS_OK) {
			++accepted;
			ASSERT_LE(reply.getResponseLength() + 11, in.size());
		}

		/* Without a buffer the set records the length it would get. */
		CmdSet_SModuleBin bin;
		const COSRet rb = framing.unwrapCmd(nullptr, nullptr, exact.get(), in.size(), &bin);
		ASSERT_TRUE(rb == COS_OK || rb == COS_RECEIVE_DATA_INVALID) << std::hex << rb;
		if (rb == COS_OK) {
			ASSERT_EQ(bin.getResponseLength(), in.size() - 2);
		}
	}
	/* The loop must reach the accepting paths too. */
	EXPECT_GT(accepted, 500u);
}

} /* namespace */
