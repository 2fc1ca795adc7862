/*
 * Checks how COSFeature_FPModule turns a device type, a version block and an information block
 * into four support flags and a customer id, and how COSFeature_USBMultiCard and the base
 * COSFeature answer. The first version byte picks the family named in each case, and bytes 2 and 3
 * read as a big-endian version number. For the family the cases call Z7, byte 6 of a 16-byte
 * information block gives the model, and the device type then helps pick the customer id. Short
 * blocks are refused with kArgumentBad, unknown families succeed with nothing set, and a flag once
 * raised stays raised.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "COSAPI/COSFeature.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/COSFeature_USBMultiCard.h"

namespace {

constexpr COSRet kOK = 0;
constexpr COSRet kArgumentBad = 0x80000002;
constexpr COSRet kNotSupported = 0x8000000C;
constexpr COSRet kInDataInvalid = 0x8000000E;
// The customerId a decoding leaves when it picks no customer, as the refused and unknown-family
// cases expect.
constexpr uint32_t kNone = 0xFFFF;

/* A 16-byte information block whose byte 6 is the model character. */
std::vector<unsigned char> info(char model, size_t size = 16)
{
	std::vector<unsigned char> block(size, 'x');
	// Blocks of 6 bytes or fewer have no byte 6 and stay all filler.
	if (size > 6)
		block[6] = static_cast<unsigned char>(model);
	return block;
}

// Expected outcome of one decoding: the four support flags and the customer id.
struct Expect {
	bool commCrypt, verifyList, deviceCheck, productId;
	uint32_t customer;
};

// One table row: the label printed on failure, the inputs to setFeatures, and the expected return
// code and outcome.
struct DecoderCase {
	const char *what;
	int costype;
	std::vector<unsigned char> version;
	std::vector<unsigned char> infoBlock;
	COSRet ret;
	Expect expect;
};

TEST(FPModuleFeatures, DecoderTable)
{
	const Expect none{ false, false, false, false, kNone };
	// Reading a row: { 0x01, 0, 0x00, 0x0C } with model '2' on type 20 is Z7 version 12, which
	// raises all four flags and picks no customer, while version 1 of the same model raises none
	// and picks customer 3. The same Z7 model 1 gives customer 1 on type 32, 14 on type 51 and
	// none on type 56, and a Lumo at version 11 reports its product id where version 10 does not.
	const DecoderCase cases[] = {
		{ "Z7 v1 model 2", 20, { 0x01, 0, 0x00, 0x01 }, info('2'), kOK,
		  { false, false, false, false, 3 } },
		{ "Z7 v12 model 2", 20, { 0x01, 0, 0x00, 0x0C }, info('2'), kOK,
		  { true, true, true, true, kNone } },
		{ "Z7 v10 model 4", 20, { 0x01, 0, 0x00, 0x0A }, info('4'), kOK,
		  { true, true, true, true, kNone } },
		{ "Z7 v9 model 4", 20, { 0x01, 0, 0x00, 0x09 }, info('4'), kOK,
		  { true, true, true, false, 4 } },
		{ "Z7 v11 model 3", 56, { 0x31, 0, 0x00, 0x0B }, info('3'), kOK,
		  { true, true, true, false, 2 } },
		{ "Z7 v1 model 3", 56, { 0x01, 0, 0x00, 0x01 }, info('3'), kOK,
		  { false, false, false, false, 2 } },
		{ "Z7 v0 model 0", 56, { 0x01, 0, 0x00, 0x00 }, info('0'), kOK,
		  { false, false, false, false, 0 } },
		{ "Z7 model 1 on a serial type", 32, { 0x01, 0, 0, 2 }, info('1'), kOK,
		  { true, true, true, false, 1 } },
		{ "Z7 model 1 on 51", 51, { 0x01, 0, 0, 2 }, info('1'), kOK,
		  { true, true, true, false, 14 } },
		{ "Z7 model 1 elsewhere", 56, { 0x01, 0, 0, 2 }, info('1'), kOK,
		  { true, true, true, false, kNone } },
		{ "Z7 other model, v0", 56, { 0x01, 0, 0, 0 }, info('Z'), kOK,
		  { true, true, true, false, kNone } },
		{ "Z7 other model, v0x100", 56, { 0x01, 0, 0x01, 0x00 }, info('Z'), kOK,
		  { true, true, true, true, kNone } },
		{ "Z7 other model, v11", 56, { 0x01, 0, 0x00, 0x0B }, info('Z'), kOK,
		  { true, true, true, false, kNone } },
		{ "Lumo 3 serial v5", 20, { 0x03, 0, 0x00, 0x05 }, {}, kOK,
		  { true, true, true, false, 5 } },
		{ "Lumo 3 on 33 v5", 33, { 0x03, 0, 0x00, 0x05 }, {}, kOK,
		  { true, true, true, false, 12 } },
		{ "Lumo 2 on 18, byte 1 = 1", 18, { 0x02, 1, 0x00, 0x01 }, {}, kOK,
		  { false, false, false, false, kNone } },
		{ "Lumo 2 on 18, byte 1 = 2", 18, { 0x02, 2, 0x00, 0x01 }, {}, kOK,
		  { false, false, false, false, 13 } },
		{ "Lumo 2 on 20, byte 1 = 0", 20, { 0x02, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, 13 } },
		{ "Lumo 2 on 52, byte 1 = 3", 52, { 0x02, 3, 0x00, 0x03 }, {}, kOK,
		  { true, true, true, false, 4 } },
		{ "Lumo 4 on 34", 34, { 0x04, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, 6 } },
		{ "Lumo 4 on 24", 24, { 0x04, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, 5 } },
		{ "Lumo 2 on 61", 61, { 0x02, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, 4 } },
		{ "Lumo 2 on 53", 53, { 0x02, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, 4 } },
		{ "Lumo 4 on 63", 63, { 0x04, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, 4 } },
		{ "Lumo 3 on 66", 66, { 0x03, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, 16 } },
		{ "Lumo 2 on 150", 150, { 0x02, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, 16 } },
		{ "Lumo 3 on 151", 151, { 0x03, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, 16 } },
		{ "Lumo 3 on 75", 75, { 0x03, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, 32 } },
		{ "Lumo 3 on another type", 56, { 0x03, 0, 0x00, 0x02 }, {}, kOK,
		  { true, true, true, false, kNone } },
		{ "Lumo v11 reports its product id", 33, { 0x03, 0, 0x00, 0x0B }, {}, kOK,
		  { true, true, true, true, kNone } },
		{ "Lumo v10 does not", 33, { 0x03, 0, 0x00, 0x0A }, {}, kOK,
		  { true, true, true, false, 12 } },
		{ "ZVQ without information", 56, { 0x05, 0, 0, 0 }, {}, kOK,
		  { true, true, true, true, kNone } },
		{ "family 0", 20, { 0x00, 0, 0xFF, 0xFF }, info('2'), kOK, none },
		{ "family 6", 20, { 0x06, 0, 0xFF, 0xFF }, info('2'), kOK, none },
		{ "family 6, one byte", 20, { 0x06 }, {}, kOK, none },
		{ "Z7, information of 15 bytes", 20, { 0x01, 0, 0, 0x0C }, info('2', 15),
		  kArgumentBad, none },
		{ "Z7, no information", 20, { 0x01, 0, 0, 0x0C }, {}, kArgumentBad, none },
		{ "Z7, version of 3 bytes", 20, { 0x01, 0, 0 }, info('2'), kArgumentBad, none },
		{ "Lumo, version of 3 bytes", 20, { 0x03, 0, 0 }, {}, kArgumentBad, none },
		{ "ZVQ, version of 2 bytes", 20, { 0x05, 0 }, {}, kArgumentBad, none },
		{ "empty version", 20, {}, info('2'), kArgumentBad, none },
	};
	// A fresh object per row, so no flag raised by one row can carry into the next.
	for (const DecoderCase &c : cases) {
		COSFeature_FPModule features;
		// An empty vector is passed as a null pointer with size 0, as a caller without that block
		// would pass it.
		COSRet ret = features.setFeatures(c.costype,
						  c.version.empty() ? nullptr : c.version.data(),
						  c.version.size(),
						  c.infoBlock.empty() ? nullptr : c.infoBlock.data(),
						  c.infoBlock.size());
		EXPECT_EQ(ret, c.ret) << c.what;
		EXPECT_EQ(features.supportCommCrypt, c.expect.commCrypt) << c.what;
		EXPECT_EQ(features.supportVerifyList, c.expect.verifyList) << c.what;
		EXPECT_EQ(features.supportDeviceCheck, c.expect.deviceCheck) << c.what;
		EXPECT_EQ(features.supportDeviceProductId, c.expect.productId) << c.what;
		EXPECT_EQ(features.customerId, c.expect.customer) << c.what;
		// No row raises supportStateWithoutQuery.
		EXPECT_FALSE(features.supportStateWithoutQuery) << c.what;
	}
}

TEST(FPModuleFeatures, FlagsAreOnlyRaised)
{
	COSFeature_FPModule features;
	const unsigned char newer[] = { 0x01, 0, 0x00, 0x0C };
	const unsigned char older[] = { 0x01, 0, 0x00, 0x00 };
	auto block = info('2');
	// Decoding a newer version and then an older one keeps the flags the first call raised,
	// because setFeatures only ever sets them to true.
	ASSERT_EQ(features.setFeatures(20, newer, 4, block.data(), block.size()), kOK);
	ASSERT_EQ(features.setFeatures(20, older, 4, block.data(), block.size()), kOK);
	EXPECT_TRUE(features.supportCommCrypt);
	EXPECT_TRUE(features.supportDeviceProductId);
}

TEST(FPModuleFeatures, SerialTypes)
{
	// These five types count as serial and give kOK; their neighbours and a negative type give
	// kInDataInvalid.
	for (int costype : { 18, 20, 32, 34, 52 })
		EXPECT_EQ(COSFeature_FPModule::isSerialCOSType(costype), kOK) << costype;
	for (int costype : { 0, 19, 21, 33, 51, 53, 233, -20 })
		EXPECT_EQ(COSFeature_FPModule::isSerialCOSType(costype), kInDataInvalid) << costype;
}

/* Identification bytes come from the device: random blocks of every
 * length, each in a buffer of exactly that size, must give a clear answer
 * without reading past the end. */
TEST(FPModuleFeatures, RandomBlocks)
{
	// A fixed seed makes every run use the same 4000 cases.
	std::mt19937 rng(3104);
	for (int i = 0; i < 4000; ++i) {
		// Version blocks of 0 to 6 bytes and information blocks of 0 to 19 bytes fall on both
		// sides of the 4-byte and 16-byte minimums.
		std::vector<unsigned char> version(rng() % 7), block(rng() % 20);
		for (auto &b : version)
			b = static_cast<unsigned char>(rng());
		for (auto &b : block)
			b = static_cast<unsigned char>(rng());
		COSFeature_FPModule features;
		// Device types run from 0 to 239, and the result must be success or kArgumentBad, never
		// another code.
		COSRet ret = features.setFeatures(static_cast<int>(rng() % 240), version.data(),
						  version.size(), block.data(), block.size());
		EXPECT_TRUE(ret == kOK || ret == kArgumentBad);
	}
}

TEST(MultiCardFeatures, AcceptsFourBytes)
{
	COSFeature_USBMultiCard features;
	const unsigned char data[4] = { 1, 2, 3, 4 };
	// Exactly 4 bytes of non-null data are needed; the overload taking a device type is not
	// supported by this class.
	EXPECT_EQ(features.setFeatures(data, 4, nullptr, 0), kOK);
	EXPECT_EQ(features.setFeatures(data, 3, nullptr, 0), kArgumentBad);
	EXPECT_EQ(features.setFeatures(nullptr, 4, nullptr, 0), kArgumentBad);
	EXPECT_EQ(features.setFeatures(20, data, 4, nullptr, 0), kNotSupported);
	const uint16_t probe = 1;
	// probe stores 1 in two bytes, and its first byte is 1 only on a little-endian host, which
	// hostLittleEndian must match.
	EXPECT_EQ(features.hostLittleEndian(), *reinterpret_cast<const uint8_t *>(&probe) == 1);
}

TEST(BaseFeatures, DecodeNothing)
{
	// A type adding nothing to COSFeature, whose setFeatures overloads both answer kNotSupported.
	struct Plain : COSFeature {
	} plain;
	const unsigned char data[8] = {};
	EXPECT_EQ(plain.setFeatures(data, 8, data, 8), kNotSupported);
	EXPECT_EQ(plain.setFeatures(20, data, 8, data, 8), kNotSupported);
}

} /* namespace */
