/* Deterministic fuzz of the serial lock framing's unwrap: valid packets
 * mutated (bytes flipped, cut, extended, length fields rewritten) and plain
 * noise, each in a buffer of exactly its size. Every input must give a
 * clear code, never a read past the bytes, and a packet must be accepted
 * exactly when a separate reference check accepts it. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "../TestBytes.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"

namespace {

using namespace channeltest;

uint16_t refSum(const Bytes &b, size_t from, size_t to)
{
	unsigned s = 0;
	for (size_t i = from; i < to; ++i)
		s += b[i];
	return static_cast<uint16_t>(s);
}

uint16_t refCrc(const Bytes &b, size_t from, size_t to)
{
	unsigned c = 0;
	for (size_t i = from; i < to; ++i) {
		c ^= b[i];
		for (int k = 0; k < 8; ++k)
			c = (c & 1) ? (c >> 1) ^ 0x8408 : c >> 1;
	}
	return static_cast<uint16_t>(c);
}

/* Shape shared by both reply forms: sync, length field matching what
 * arrived, at least one content byte. Returns L or -1. */
long refShape(const Bytes &b)
{
	if (b.size() < 11 || b[0] != 0xEF || b[1] != 0x01)
		return -1;
	const size_t l = static_cast<size_t>(b[7]) << 8 | b[8];
	if (l < 2 || b.size() != 9 + l)
		return -1;
	return static_cast<long>(l);
}

bool refLockValid(const Bytes &b)
{
	const long l = refShape(b);
	if (l < 0)
		return false;
	const uint16_t check = static_cast<uint16_t>(b[7 + l] << 8 | b[8 + l]);
	if (check != refSum(b, 6, 7 + static_cast<size_t>(l)))
		return false;
	switch (b[6]) {
	case 0x01: case 0x07: return l >= 3;
	case 0x02: case 0x08: return true;
	default: return false;
	}
}

bool refModuleValid(const Bytes &b)
{
	const long l = refShape(b);
	if (l < 3)
		return false;
	const uint16_t check = static_cast<uint16_t>(b[7 + l] << 8 | b[8 + l]);
	return check == refCrc(b, 9, 7 + static_cast<size_t>(l));
}

Bytes seedLock(std::mt19937 &rng)
{
	static const uint8_t ids[] = { 0x01, 0x02, 0x07, 0x08, 0x05 };
	Bytes b = { 0xEF, 0x01 };
	for (int i = 0; i < 4; ++i)
		b.push_back(static_cast<uint8_t>(rng()));
	b.push_back(ids[rng() % 5]);
	const size_t n = rng() % 40;
	b.push_back(static_cast<uint8_t>((n + 2) >> 8));
	b.push_back(static_cast<uint8_t>(n + 2));
	for (size_t i = 0; i < n; ++i)
		b.push_back(static_cast<uint8_t>(rng()));
	const uint16_t s = refSum(b, 6, b.size());
	b.push_back(static_cast<uint8_t>(s >> 8));
	b.push_back(static_cast<uint8_t>(s));
	return b;
}

Bytes seedModule(std::mt19937 &rng)
{
	Bytes b = hex("EF01 FFFF0000 00");
	const size_t n = rng() % 40;
	b.push_back(static_cast<uint8_t>((n + 2) >> 8));
	b.push_back(static_cast<uint8_t>(n + 2));
	for (size_t i = 0; i < n; ++i)
		b.push_back(static_cast<uint8_t>(rng()));
	const uint16_t c = refCrc(b, 9, b.size());
	b.push_back(static_cast<uint8_t>(c >> 8));
	b.push_back(static_cast<uint8_t>(c));
	return b;
}

void mutate(Bytes &b, std::mt19937 &rng)
{
	switch (rng() % 6) {
	case 0:   /* leave valid */
		break;
	case 1:
		if (!b.empty())
			b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
		break;
	case 2:
		b.resize(rng() % (b.size() + 1));
		break;
	case 3:
		for (unsigned i = rng() % 4 + 1; i; --i)
			b.push_back(static_cast<uint8_t>(rng()));
		break;
	case 4:   /* rewrite the length field */
		if (b.size() > 8) {
			b[7] = static_cast<uint8_t>(rng() % 3 ? 0 : rng());
			b[8] = static_cast<uint8_t>(rng());
		}
		break;
	default:  /* noise */
		b.assign(rng() % 64, 0);
		for (auto &x : b)
			x = static_cast<uint8_t>(rng());
		break;
	}
}

COSRet unwrapExact(CmdProtocal_SerialLockFPModule &framing, const Bytes &in, CmdSet *set)
{
	std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size()]);
	if (!in.empty())
		std::memcpy(exact.get(), in.data(), in.size());
	return framing.unwrapCmd(nullptr, nullptr, exact.get(), in.size(), set);
}

TEST(LockUnwrapFuzz, AcceptsExactlyWhatTheReferenceAccepts)
{
	std::mt19937 rng(0x10C4u);
	CmdProtocal_SerialLockFPModule framing;
	unsigned accepted = 0;
	/* Reply sets live across iterations: their buffers are made once. */
	CmdSet_SModule reply;
	CmdSet_LockModuleBin bin;
	CmdSet_BinStream stream;
	for (int i = 0; i < 20000; ++i) {
		const bool module = rng() % 2;
		Bytes in = module ? seedModule(rng) : seedLock(rng);
		mutate(in, rng);

		CmdSet_LockModule lock;
		const COSRet lockRet = unwrapExact(framing, in, &lock);
		ASSERT_EQ(lockRet == COS_OK, refLockValid(in)) << i;
		if (lockRet != COS_OK) {
			ASSERT_EQ(lockRet, COS_RECEIVE_DATA_INVALID) << i;
		} else {
			++accepted;
			const size_t l = static_cast<size_t>(in[7]) << 8 | in[8];
			const bool withCode = in[6] == 0x01 || in[6] == 0x07;
			ASSERT_EQ(lock.getPackageData().size(), l - 2 - (withCode ? 1 : 0)) << i;
		}

		reply.resetInData();
		const COSRet moduleRet = unwrapExact(framing, in, &reply);
		ASSERT_EQ(moduleRet == COS_OK, refModuleValid(in)) << i;
		if (moduleRet == COS_OK)
			ASSERT_EQ(reply.getResponseLength(), in.size() - 12) << i;
		else
			ASSERT_EQ(moduleRet, COS_RECEIVE_DATA_INVALID) << i;

		bin.resetInData();
		const COSRet binRet = unwrapExact(framing, in, &bin);
		if (binRet == COS_OK)
			ASSERT_EQ(bin.getResponseLength(), in.size() - 2) << i;
		else if (in.size() <= 10)
			ASSERT_EQ(binRet, COS_ARGUMENTBAD) << i;
		else
			ASSERT_EQ(binRet, COS_RECEIVE_DATA_INVALID) << i;

		stream.resetInData();
		ASSERT_EQ(unwrapExact(framing, in, &stream), COS_OK) << i;
		ASSERT_EQ(stream.getResponseLength(), in.size()) << i;
	}
	/* The mutations leave enough packets whole to reach the success paths. */
	EXPECT_GT(accepted, 1000u);
}

} /* namespace */
