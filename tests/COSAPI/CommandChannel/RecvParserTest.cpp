/*
 * Checks every receive parser's mapping from reply bytes to a result code, byte by byte over the
 * whole byte range. For each parser a sparse table of (bytes, result) rows is expanded by expand()
 * into a full 256-entry map with a default for unlisted bytes, and each entry is compared with the
 * parser's answer. RecvParser_SKF is checked on two inputs: its fingerprint-state map, both
 * directly and as the low byte of a 6Fxx status word, and all 65536 other status words against
 * SW1-only rows and per-SW1 SW2 tables. RecvParser_Velaro takes the echoed command byte too, so
 * its status 0F is checked separately across every command byte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "COSAPI/CommandChannel/RecvParser_LockModule.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/CommandChannel/RecvParser_Simplest.h"
#include "COSAPI/CommandChannel/RecvParser_Velaro.h"

namespace {

using Row = std::pair<std::initializer_list<unsigned>, COSRet>;

/* Expands a table of (bytes, result) rows over all 256 byte values. */
std::map<unsigned, COSRet> expand(std::initializer_list<Row> rows, COSRet other)
{
	// Every byte first gets the default, then each listed byte is overwritten by its row's result,
	// so a byte named in two rows ends with the later row's result.
	std::map<unsigned, COSRet> all;
	for (unsigned b = 0; b < 256; ++b)
		all[b] = other;
	for (const Row &row : rows)
		for (unsigned b : row.first)
			all[b] = row.second;
	return all;
}

// Unlisted status bytes, for example 0x01 or 0xD7, must come back as the default 0x80000001.
TEST(RecvParserSModule, EveryStatusByte)
{
	const auto expected = expand(
		{
			{ { 0x00, 0xD1, 0xE1, 0xF1 }, 0x00000000u },
			{ { 0xD0, 0xE0, 0xF0 }, 0x8000001Bu },
			{ { 0xD2, 0xE2, 0xF2 }, 0x8000001Eu },
			{ { 0xD3, 0xE3, 0xF3 }, 0x80000029u },
			{ { 0xD4, 0xE7, 0xF4 }, 0x8000001Fu },
			{ { 0xD5, 0xE8, 0xF5 }, 0x80000020u },
			{ { 0xD6, 0xEB }, 0x80000055u },
			{ { 0xE4 }, 0x80000024u },
			{ { 0xE5 }, 0x80000023u },
			{ { 0xE6 }, 0x80000022u },
			{ { 0xE9, 0xF6 }, 0x80000027u },
			{ { 0xEA, 0xF7 }, 0x8000001Au },
			{ { 0xEC }, 0x80000060u },
			{ { 0xFA, 0xFB }, 0x8000002Cu },
			{ { 0xFC }, 0x8000000Du },
			{ { 0xFF }, 0x8000005Du },
		},
		0x80000001u);
	// Structured bindings over the expanded map visit the bytes in ascending order, and the
	// failure message shows the byte in hex.
	for (const auto &[status, code] : expected)
		EXPECT_EQ(RecvParser_SModule::receiveData2COSRet(static_cast<unsigned char>(status)), code)
			<< std::hex << "status " << status;
}

TEST(RecvParserSKF, EveryFingerprintState)
{
	const auto expected = expand(
		{
			{ { 0xD1, 0xE1, 0xF1 }, 0x00000000u },
			{ { 0xD0, 0xE0, 0xF0 }, 0x8000001Bu },
			{ { 0x00 }, 0x8000001Cu },
			{ { 0x03 }, 0x8000002Cu },
			{ { 0x05 }, 0x80000034u },
			{ { 0x08, 0xE9, 0xF6 }, 0x80000027u },
			{ { 0x09, 0xE2, 0xF2 }, 0x8000001Eu },
			{ { 0xD2, 0xE6 }, 0x80000022u },
			{ { 0xE3, 0xF3 }, 0x80000029u },
			{ { 0xE4 }, 0x80000024u },
			{ { 0xE5 }, 0x80000023u },
			{ { 0xE7, 0xF4 }, 0x8000001Fu },
			{ { 0xE8, 0xF5 }, 0x80000020u },
			{ { 0xEA, 0xF7 }, 0x8000001Au },
			{ { 0xD6, 0xEB }, 0x80000055u },
			{ { 0xF8 }, 0x80000061u },
		},
		0x80000001u);
	// Each state is checked twice, once through fpState2COSRet and once as a 6Fxx word: state 0x05
	// becomes word 0x6F05, and both must give 0x80000034.
	for (const auto &[state, code] : expected) {
		EXPECT_EQ(RecvParser_SKF::fpState2COSRet(static_cast<unsigned char>(state)), code)
			<< std::hex << "state " << state;
		/* A 6Fxx status word goes through the same map. */
		EXPECT_EQ(RecvParser_SKF::receiveData2COSRet(static_cast<uint16_t>(0x6F00 | state)), code)
			<< std::hex << "6F" << state;
	}
}

/* Every status word: SW1 rows that ignore SW2, and the SW2 tables of 69,
 * 6A, 6B and 6E; 6F is checked with the state map above. */
TEST(RecvParserSKF, EveryStatusWord)
{
	// SW1 values whose result does not depend on SW2.
	const std::map<unsigned, COSRet> bySw1 = {
		{ 0x63, 0x80000028u }, { 0x64, 0x80000027u }, { 0x65, 0x80000027u },
		{ 0x67, 0x80000035u }, { 0x68, 0x8000000Du }, { 0x6C, 0x8000003Bu },
		{ 0x6D, 0x8000000Du },
	};
	// For these SW1 values the result depends on SW2. Each has its own full table, and the
	// defaults differ, for example 0x8000000D for 69 and 0x8000000E for 6A.
	const std::map<unsigned, std::map<unsigned, COSRet>> bySw2 = {
		{ 0x69, expand({ { { 0x81 }, 0x80000039u }, { { 0x82 }, 0x8000002Au },
				 { { 0x83 }, 0x8000002Bu }, { { 0x84 }, 0x80000034u },
				 { { 0x85 }, 0x8000002Cu }, { { 0x88 }, 0x8000003Cu },
				 { { 0x8A }, 0x8000003Du } },
			       0x8000000Du) },
		{ 0x6A, expand({ { { 0x81 }, 0x8000000Cu }, { { 0x82, 0x93 }, 0x80000005u },
				 { { 0x83, 0x88 }, 0x80000034u }, { { 0x84 }, 0x80000025u },
				 { { 0x85, 0x87 }, 0x80000035u }, { { 0x86 }, 0x8000003Au },
				 { { 0x89 }, 0x8000003Eu }, { { 0x8A }, 0x8000003Fu },
				 { { 0x8B }, 0x80000040u }, { { 0x8C }, 0x80000041u },
				 { { 0x90 }, 0x80000042u }, { { 0x91, 0x94 }, 0x80000043u },
				 { { 0x92 }, 0x80000044u }, { { 0x95 }, 0x80000045u },
				 { { 0x96 }, 0x80000046u }, { { 0x97 }, 0x80000047u },
				 { { 0x98 }, 0x80000048u }, { { 0x99 }, 0x80000049u },
				 { { 0x9A }, 0x8000004Au }, { { 0x9B }, 0x8000004Bu },
				 { { 0x9C }, 0x8000004Cu }, { { 0x9D }, 0x8000004Du },
				 { { 0x9E }, 0x8000004Eu }, { { 0x9F }, 0x8000004Fu } },
			       0x8000000Eu) },
		{ 0x6B, expand({ { { 0x00 }, 0x80000050u }, { { 0x01 }, 0x80000051u },
				 { { 0x02 }, 0x80000052u } },
			       0x8000003Au) },
		{ 0x6E, expand({ { { 0x01 }, 0x80000054u }, { { 0x02 }, 0x80000053u } },
			       0x8000000Du) },
	};

	// Walks all 65536 words. SW1 0x6F is skipped because its results are checked through the state
	// map.
	for (unsigned sw1 = 0; sw1 < 256; ++sw1) {
		if (sw1 == 0x6F)
			continue;
		for (unsigned sw2 = 0; sw2 < 256; ++sw2) {
			// The expected result follows this order: 9000 gives 0, then SW1-only rows, then the
			// SW2 tables, and otherwise 0x80000001. So 6A82 expects 0x80000005, 6A00 expects
			// 0x8000000E, and 9001 expects 0x80000001.
			COSRet want = 0x80000001u;
			if (sw1 == 0x90 && sw2 == 0x00)
				want = 0;
			else if (bySw1.count(sw1))
				want = bySw1.at(sw1);
			else if (bySw2.count(sw1))
				want = bySw2.at(sw1).at(sw2);
			const uint16_t sw = static_cast<uint16_t>(sw1 << 8 | sw2);
			// ASSERT stops at the first mismatch, so a broken table reports one word instead of
			// thousands.
			ASSERT_EQ(RecvParser_SKF::receiveData2COSRet(sw), want) << std::hex << "SW " << sw;
		}
	}
}

// Unlisted status bytes here default to 0x8000002D, not 0x80000001.
TEST(RecvParserVelaro, EveryStatusByteAndThePinRule)
{
	const auto expected = expand(
		{
			{ { 0x00 }, 0x00000000u },
			{ { 0x01 }, 0x8000001Eu },
			{ { 0x02 }, 0x80000029u },
			{ { 0x03, 0x27 }, 0x8000001Fu },
			{ { 0x05, 0x28 }, 0x80000020u },
			{ { 0x06, 0x20 }, 0x80000021u },
			{ { 0x07 }, 0x80000022u },
			{ { 0x08 }, 0x80000025u },
			{ { 0x0A }, 0x80000026u },
			{ { 0x0B }, 0x8000000Eu },
			{ { 0x0C }, 0x80000027u },
			{ { 0x0D }, 0x80000028u },
			{ { 0x0E }, 0x8000000Du },
			{ { 0x19 }, 0x80000023u },
			{ { 0x21 }, 0x80000024u },
			{ { 0x25 }, 0x8000001Bu },
		},
		0x8000002Du);
	for (const auto &[status, code] : expected) {
		if (status == 0x0F)
			continue;
		// The command byte is fixed at 0x52 because these statuses must not depend on it.
		EXPECT_EQ(RecvParser_Velaro::receiveData2COSRet(0x52, static_cast<unsigned char>(status)),
			  code)
			<< std::hex << "status " << status;
	}
	/* Status 0F is decided by the echoed command byte. */
	const auto byCommand = expand({ { { 0x81, 0x83, 0xD0 }, 0x8000002Au },
					{ { 0xD3, 0xD4 }, 0x8000002Bu } },
				      0x8000002Cu);
	// Status 0F over all 256 command bytes: 81, 83 and D0 give 0x8000002A, D3 and D4 give
	// 0x8000002B, and every other byte gives 0x8000002C.
	for (const auto &[command, code] : byCommand)
		EXPECT_EQ(RecvParser_Velaro::receiveData2COSRet(static_cast<unsigned char>(command), 0x0F),
			  code)
			<< std::hex << "command " << command;
}

TEST(RecvParserLockModule, EveryConfirmationCode)
{
	// Several confirmation codes share one result, for example 04, 05 and 06 all give 0x80000022.
	const auto expected = expand(
		{
			{ { 0x00 }, 0x00000000u },
			{ { 0x01 }, 0x80000003u },
			{ { 0x04, 0x05, 0x06 }, 0x80000022u },
			{ { 0x07 }, 0x80000021u },
			{ { 0x10, 0x11, 0x18 }, 0x80000027u },
			{ { 0x26 }, 0x8000001Au },
			{ { 0x33 }, 0x80000020u },
		},
		0x80000001u);
	for (const auto &[code, result] : expected)
		EXPECT_EQ(RecvParser_LockModule::receiveData2COSRet(static_cast<unsigned char>(code)),
			  result)
			<< std::hex << "code " << code;
}

TEST(RecvParserSimplest, EveryStatusByte)
{
	// Only three status bytes are recognised; the other 253 give 0x80000001.
	const auto expected = expand({ { { 0x00 }, 0x00000000u },
				       { { 0x01 }, 0x8000002Du },
				       { { 0x02 }, 0x8000001Au } },
				     0x80000001u);
	for (const auto &[status, code] : expected)
		EXPECT_EQ(RecvParser_Simplest::receiveData2COSRet(static_cast<unsigned char>(status)), code)
			<< std::hex << "status " << status;
}

} /* namespace */
