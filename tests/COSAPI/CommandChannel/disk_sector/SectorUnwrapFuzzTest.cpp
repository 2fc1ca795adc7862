/* Deterministic fuzz of the sector reply parser: valid answer sectors
 * (plain and enciphered) mutated, cut and padded, plus noise, through both
 * framings and every reply set. Every input gets one of the framing's codes,
 * and an accepted reply never delivers more than arrived. Under ASan a
 * read past the input shows. */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/CommandChannel/CmdProtocal_Lumo.h"
#include "COSAPI/CommandChannel/CmdProtocal_SafeDisk.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_Velaro.h"
#include "COSAPI/CommandChannel/ProtocalParam_Lumo.h"
#include "sim/disk/DiskSimCodec.h"

namespace {

using Bytes = std::vector<unsigned char>;
using cosapi::sim::DiskSimCodec;

TEST(SectorUnwrapFuzz, MutatedSectorsGetACodeNeverACrash)
{
	// Fixed seed: every run feeds the same 1500 inputs, so a failure can be reproduced.
	std::mt19937 rng(0x5EC7u);
	auto byte = [&]() { return static_cast<unsigned char>(rng() & 0xFF); };
	BaseAPIEx_LumoKV adapter;
	const CmdCryptParam *key = adapter.getCryptParam();
	const Bytes keyBytes(key->getKey(), key->getKey() + 32);
	// A parse of a mutated reply may end only with one of these codes; anything else fails the
	// check.
	const std::set<COSRet> allowed = { COS_OK, COS_RECEIVE_DATA_INVALID, COS_DEV_RETURN_IDLE,
					   COS_CRYPTO_FAIL, COS_CMDSET_NOT_SUPPORT };
	CmdProtocal_Lumo lumo;
	CmdProtocal_SafeDisk safe;
	CmdProtocal *framings[] = { &lumo, &safe };
	// Five reply sets, reused across rounds and reset before each call.
	std::vector<std::unique_ptr<CmdSet>> sets;
	sets.push_back(std::make_unique<CmdSet_Velaro>());
	sets.push_back(std::make_unique<CmdSet_UKey>());
	sets.push_back(std::make_unique<CmdSet_UKeyEx>());
	sets.push_back(std::make_unique<CmdSet_UKeyBin>());
	sets.push_back(std::make_unique<CmdSet_BinStream>());
	size_t accepted = 0;
	for (int round = 0; round < 1500; ++round) {
		// Body of 0 to 39 random bytes, wrapped in a well-formed answer with random command and
		// status bytes.
		Bytes body(rng() % 40);
		for (auto &b : body)
			b = byte();
		Bytes in = DiskSimCodec::answer(byte(), byte(), body);
		switch (rng() % 5) {
		case 0:
			// Flip one bit anywhere; the answer is never empty here, so the modulo is defined.
			in[rng() % in.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
			break;
		case 1:
			// Cut to any length from zero up to the whole sector.
			in.resize(rng() % (in.size() + 1));
			break;
		case 2:
			// Byte 6, with byte 7, carries the body length the sector announces, so this makes
			// random length claims.
			in[6] = byte();
			in[7] = byte();
			break;
		case 3:
			// Pure noise of 0 to 599 bytes.
			in.assign(rng() % 600, 0);
			for (auto &b : in)
				b = byte();
			break;
		default:
			break;
		}
		// The key is passed whenever this is true, even if the input could not be enciphered, so
		// plain or odd-length inputs also reach the decipher path.
		const bool enciphered = rng() % 2;
		if (enciphered && !in.empty() && in.size() % 16 == 0)
			in = DiskSimCodec::aes256Ecb(keyBytes, in, true);
		const unsigned char none = 0;
		for (CmdProtocal *framing : framings) {
			for (auto &set : sets) {
				set->resetInData();
				ProtocalParam_Lumo param;
				// Raw mode on about one call in eight.
				param.rawMode = rng() % 8 == 0;
				const COSRet ret = framing->unwrapCmd(enciphered ? key : nullptr, &param,
								      in.empty() ? &none : in.data(),
								      in.size(), set.get());
				EXPECT_TRUE(allowed.count(ret)) << std::hex << ret;
				if (ret == COS_OK) {
					++accepted;
					// An accepted reply never delivers more bytes than the input held.
					EXPECT_LE(set->getResponseLength(), in.size());
				}
			}
		}
	}
	// At least one input must be accepted, so the parse paths behind rejection are not the only
	// ones run.
	EXPECT_GT(accepted, 0u);
}

} /* namespace */
