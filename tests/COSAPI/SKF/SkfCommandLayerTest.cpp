/* The SKF command layer's wire bytes, secure messaging, reply checks and the
 * lengths it refuses before anything is sent, against the simulated key
 * over the real vendor-class USB adapter; the command bytes also through
 * the UART USB key, HID key and Taveno classes. Expected bytes are literals or the tests'
 * own OpenSSL computations. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/SKF/SKFAPI_SKFSerial.h"
#include "COSAPI/SKF/SKFAPI_SKFUKey.h"
#include "COSAPI/SKF/SkfClassRig.h"
#include "COSAPI/SKF/SkfKeyBench.h"
#include "COSAPI/SKF/SkfTestCrypto.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/skf/SkfModuleFrontEnd.h"
#include "support/FakeClock.h"

namespace
{

using skftest::hex;
using skftest::SkfClass;
using skftest::SkfClassRig;
using skftest::SkfKeyBench;
using Bytes = SkfKeyBench::Bytes;

// The 16-byte key behind every host-side cipher and MAC case; expected bytes are recomputed from
// it with skftest::sm4.
const Bytes kKey = hex("000102030405060708090A0B0C0D0E0F");

// The first vector is taken by value, so the caller's copy is untouched; an empty b returns a
// unchanged.
Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

/* The host-side encryption of data under kKey, without an IV. */
COSRet encrypt(SkfKeyBench &bench, uint32_t alg, const Bytes &data, uint8_t *out, size_t *length,
	       bool raw)
{
	// Null handle and context: host-side encryption never talks to the key. The key length is
	// fixed at 16 and no IV is passed; a null out makes the call a length query.
	return bench.skf.encryptCmd(nullptr, nullptr, alg, kKey.data(), 16, nullptr, 0, data.data(),
				    data.size(), out, length, raw);
}

/* The secure-messaging MAC of an APDU under kKey. */
COSRet mac(SkfKeyBench &bench, uint32_t alg, const Bytes &apdu, uint8_t *out, size_t *length)
{
	// Unlike encrypt, the bench's handle and context are passed because the MAC first fetches a
	// challenge from the key.
	return bench.skf.doCmdMAC(bench.h(), bench.c(), alg, kKey.data(), 16, apdu.data(), apdu.size(),
				  out, length);
}

/* ---- host-side command encryption ---- */

struct EncryptCase {
	// One encryptCmd case; outLength and plain are checked only when expected is COS_OK.
	const char *name;
	uint32_t alg;
	size_t dataLength;
	bool raw;
	COSRet expected;
	size_t outLength;
	const char *plain; /* the plaintext the cipher must have seen */
};

// In framed mode the plaintext is two length bytes, the data, 80 and zeros up to a multiple of 16:
// 8 bytes give 2 + 8 + 1 = 11, padded to 16; 14 bytes give 17, padded to 32. A raw 16-byte block
// is encrypted as it is. Expected output comes from the ECB form of skftest::sm4 (first argument
// false, no IV).
TEST(SkfEncryptCmd, FramesAndEncrypts)
{
	SkfKeyBench bench;
	const Bytes data = hex("1112131415161718191A1B1C1D1E1F20");
	const std::vector<EncryptCase> cases = {
		{ "eight bytes framed", 0x401, 8, false, COS_OK, 16,
		  "0800 1112131415161718 80 0000000000" },
		{ "fourteen bytes need two blocks", 0x401, 14, false, COS_OK, 32,
		  "0E00 1112131415161718191A1B1C1D1E 80 000000000000000000000000000000" },
		{ "raw block", 0x401, 16, true, COS_OK, 16, "1112131415161718191A1B1C1D1E1F20" },
		{ "SM4 MAC has a block length but no cipher", 0x410, 8, false, COS_NOT_SUPPORTED, 0,
		  "" },
		{ "SM1 is the key's", 0x101, 8, false, COS_NOT_SUPPORTED, 0, "" },
		{ "CBC without an IV", 0x402, 8, false, COS_ARGUMENTBAD, 0, "" },
		{ "unknown algorithm", 0x801, 8, false, COS_ARGUMENTBAD, 0, "" },
	};
	for (const EncryptCase &t : cases) {
		SCOPED_TRACE(t.name);
		// 64 bytes exceeds every case's output, so no case hits the short-buffer path.
		Bytes out(64);
		size_t outLength = out.size();
		EXPECT_EQ(bench.skf.encryptCmd(nullptr, nullptr, t.alg, kKey.data(), kKey.size(),
					       nullptr, 0, data.data(), t.dataLength, out.data(),
					       &outLength, t.raw),
			  t.expected);
		// Refused cases are checked by their return code alone.
		if (t.expected != COS_OK)
			continue;
		// ASSERT keeps the resize and the byte comparison from running on a wrong length.
		ASSERT_EQ(outLength, t.outLength);
		out.resize(outLength);
		EXPECT_EQ(out, skftest::sm4(false, kKey, {}, hex(t.plain)));
	}
	// None of the cases reached the simulated key.
	EXPECT_EQ(bench.sent(), 0u);
}

TEST(SkfEncryptCmd, SizeQueryAndShortBuffer)
{
	SkfKeyBench bench;
	const Bytes data(14, 0x55);
	size_t length = 0;
	// A null output gives the needed length: 14 bytes framed is 2 + 14 + 1 = 17, rounded up to 32.
	EXPECT_EQ(encrypt(bench, 0x401, data, nullptr, &length, false), COS_OK);
	EXPECT_EQ(length, 32u);
	Bytes out(31);
	length = out.size();
	// One byte short is refused, and the length still reports the 32 that is needed.
	EXPECT_EQ(encrypt(bench, 0x401, data, out.data(), &length, false), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 32u);
}

/* An algorithm the host does not run still gets its length answered; it is
 * refused only when there is something to encrypt. */
TEST(SkfEncryptCmd, UnsupportedAlgorithmAnswersTheLengthQuery)
{
	SkfKeyBench bench;
	const Bytes data(16, 0x42);
	size_t length = 0;
	// With no output buffer the raw 16-byte length is answered for 0x101 even though the host has
	// no cipher for it.
	EXPECT_EQ(encrypt(bench, 0x101, data, nullptr, &length, true), COS_OK);
	EXPECT_EQ(length, 16u);
	Bytes out(16);
	length = out.size();
	// With a buffer the same call is refused as not supported.
	EXPECT_EQ(encrypt(bench, 0x101, data, out.data(), &length, true), COS_NOT_SUPPORTED);
}

// Raw 32-byte inputs under 0x402, 0x404 and 0x408 must match OpenSSL's SM4 CBC, CFB128 and OFB
// with the same key and IV; the output length equals the input, so raw mode adds no padding.
TEST(SkfEncryptCmd, ModesWithAnIvFollowTheirIdentifier)
{
	SkfKeyBench bench;
	const Bytes iv = hex("F0E1D2C3B4A5968778695A4B3C2D1E0F");
	const Bytes data = hex("00112233445566778899AABBCCDDEEFF 0123456789ABCDEFFEDCBA9876543210");
	const struct {
		uint32_t alg;
		const EVP_CIPHER *mode;
	} cases[] = {
		{ 0x402, EVP_sm4_cbc() },
		{ 0x404, EVP_sm4_cfb128() },
		{ 0x408, EVP_sm4_ofb() },
	};
	for (const auto &t : cases) {
		SCOPED_TRACE(t.alg);
		Bytes out(data.size());
		size_t outLength = out.size();
		ASSERT_EQ(bench.skf.encryptCmd(nullptr, nullptr, t.alg, kKey.data(), kKey.size(),
					       iv.data(), iv.size(), data.data(), data.size(),
					       out.data(), &outLength, true),
			  COS_OK);
		EXPECT_EQ(outLength, data.size());
		EXPECT_EQ(out, skftest::sm4Mode(t.mode, kKey, iv, data));
	}
}

TEST(SkfCommandLayer, AlgorithmLengths)
{
	// A null transport is enough: both length lookups are answered without a device.
	SKFAPI_SKFUKey skf(nullptr);
	const struct {
		uint32_t alg;
		COSRet block;
		size_t blockLength;
		COSRet key;
	} cases[] = {
		{ 1, COS_OK, 32, COS_ARGUMENTBAD },	 { 2, COS_OK, 20, COS_ARGUMENTBAD },
		{ 4, COS_OK, 32, COS_ARGUMENTBAD },	 { 3, COS_ARGUMENTBAD, 0, COS_ARGUMENTBAD },
		{ 0x101, COS_OK, 16, COS_OK },		 { 0x210, COS_OK, 16, COS_OK },
		{ 0x408, COS_OK, 16, COS_OK },		 { 0x801, COS_ARGUMENTBAD, 0, COS_ARGUMENTBAD },
	};
	for (const auto &t : cases) {
		SCOPED_TRACE(t.alg);
		// Resetting n keeps a value left by the previous case from passing the check.
		size_t n = 0;
		EXPECT_EQ(skf.getAlgBlockLen(t.alg, &n), t.block);
		if (t.block == COS_OK) {
			EXPECT_EQ(n, t.blockLength);
		}
		n = 0;
		EXPECT_EQ(skf.getAlgKeyLen(t.alg, &n), t.key);
		if (t.key == COS_OK) {
			EXPECT_EQ(n, 16u);
		}
	}
}

/* ---- secure-messaging MAC ---- */

TEST(SkfDoCmdMAC, MacOfASerializedCommand)
{
	SkfKeyBench bench;
	const Bytes challenge = hex("A1A2A3A4A5A6A7A8");
	// 34 data bytes 00 to 21, so the command's extended Lc is 00 00 22.
	Bytes data(34);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<uint8_t>(i);
	Bytes apdu = hex("8416000100 0022");
	apdu.insert(apdu.end(), data.begin(), data.end());

	// The MAC length of 4 is answered without sending anything.
	size_t macLength = 0;
	EXPECT_EQ(mac(bench, 0x402, apdu, nullptr, &macLength), COS_OK);
	EXPECT_EQ(macLength, 4u);
	EXPECT_EQ(bench.sent(), 0u) << "a length query sends nothing";
	Bytes shortMac(3);
	macLength = shortMac.size();
	// A 3-byte buffer is refused and 4 is reported, still before the challenge is fetched.
	EXPECT_EQ(mac(bench, 0x402, apdu, shortMac.data(), &macLength), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(macLength, 4u);
	EXPECT_EQ(bench.sent(), 0u);

	// The next APDU, the challenge request, is answered with these 8 bytes.
	bench.answerNext(challenge);
	Bytes code(4);
	macLength = code.size();
	ASSERT_EQ(mac(bench, 0x402, apdu, code.data(), &macLength), COS_OK);
	// The only APDU sent is the 8-byte random request, the same form genRandom uses.
	EXPECT_EQ(bench.last(), hex("80500000000008"));

	/* 84 16 00 01 00 00 26, the 34 bytes, 80, six zeros; IV = challenge, zeros. */
	Bytes input = hex("8416000100 0026");
	// Header 84 16 00 01 00 00 26 (Lc 0x22 + 4 for the MAC) and 34 data bytes make 41 bytes; 80
	// makes 42 and zeros fill to 48.
	input.insert(input.end(), data.begin(), data.end());
	input.push_back(0x80);
	input.resize(48, 0);
	// The IV is the 8-byte challenge followed by 8 zeros.
	Bytes iv = challenge;
	iv.resize(16, 0);
	const Bytes cbc = skftest::sm4(true, kKey, iv, input);
	// The MAC is the first 4 bytes of the last 16-byte CBC block.
	EXPECT_EQ(code, Bytes(cbc.end() - 16, cbc.end() - 12));
}

/* The MAC input of other commands: CLA | 0x04, Lc + 4, the data, 80 and
 * zeros up to blocklen x (command length / blocklen + 1). */
TEST(SkfDoCmdMAC, InputOfOtherCommandLengths)
{
	// Case one: 7 + 9 = 16 bytes, so 16/16 + 1 = 2 blocks; CLA 80 becomes 84 and Lc 09 becomes 0D.
	// Case two: 7 + 21 = 28 bytes, 28/16 + 1 = 2 blocks, Lc 15 becomes 19, and 28 + 1 leaves 3
	// zeros.
	const Bytes challenge = hex("1122334455667788");
	const struct {
		const char *apdu;
		const char *input;
	} cases[] = {
		/* 16 bytes: header and 9 data bytes, CLA 80. */
		{ "80B40003 000009 010203040506070809",
		  "84B40003 00000D 010203040506070809 80 000000000000000000000000000000" },
		/* 28 bytes: the padded input is still 32 bytes. */
		{ "84120000 000015 0102030405060708090A0B0C0D0E0F101112131415",
		  "84120000 000019 0102030405060708090A0B0C0D0E0F101112131415 80 000000" },
	};
	for (const auto &t : cases) {
		SCOPED_TRACE(t.apdu);
		// A fresh bench per case, so the forced challenge answers this case's first APDU.
		SkfKeyBench bench;
		const Bytes apdu = hex(t.apdu);
		bench.answerNext(challenge);
		Bytes code(4);
		size_t macLength = code.size();
		// 0x401 here and 0x402 in the previous test are checked against the same
		// CBC-with-challenge construction.
		ASSERT_EQ(mac(bench, 0x401, apdu, code.data(), &macLength), COS_OK);
		Bytes iv = challenge;
		iv.resize(16, 0);
		const Bytes input = hex(t.input);
		// Both cases must pad to exactly two blocks for the expected MAC to be right.
		ASSERT_EQ(input.size(), 32u);
		const Bytes cbc = skftest::sm4(true, kKey, iv, input);
		EXPECT_EQ(code, Bytes(cbc.end() - 16, cbc.end() - 12));
	}
}

TEST(SkfDoCmdMAC, OnlySm4AfterTheChallenge)
{
	SkfKeyBench bench;
	const Bytes apdu = cat(hex("84120000 000010"), Bytes(16, 0x5C));
	Bytes code(4);
	size_t macLength = code.size();
	// 0x101 is refused only after the challenge went out: exactly one APDU, the random request, is
	// sent.
	EXPECT_EQ(mac(bench, 0x101, apdu, code.data(), &macLength), COS_NOT_SUPPORTED);
	EXPECT_EQ(bench.sent(), 1u);
	EXPECT_EQ(bench.last(), hex("80500000000008"));
}

/* ---- the bytes of the commands, the same from every class ---- */

/* n copies of one byte, as hex text. */
std::string rep(const char *byte, size_t n)
{
	// n of 0 gives an empty string.
	std::string out;
	for (size_t i = 0; i < n; ++i)
		out += byte;
	return out;
}

struct WireCase {
	const char *name;
	// Each case calls one operation through the SKFAPI interface, so the same lambda runs on every
	// class.
	std::function<COSRet(SKFAPI &, DevHandle *, void *)> call;
	// Expected APDU as hex text; spaces only separate fields for reading.
	std::string apdu;
};

class SkfCommandBytes : public ::testing::TestWithParam<SkfClass>
{
};

// Each case gets a fresh rig whose next reply is status 6A88 with no data. Every class must map
// that status to COS_DEV_DATA_NOT_FOUND, send exactly one APDU and send the same bytes. The APDUs
// are CLA, INS, P1, P2, a 3-byte extended Lc, the data, and sometimes a 2-byte Le.
TEST_P(SkfCommandBytes, EveryOperationSendsItsApdu)
{
	// Static so the captureless lambdas below can use them. Each input has its own fill byte,
	// which shows where it lands in the expected hex.
	static const Bytes key16(16, 0x5C);
	static const Bytes data16(16, 0x33);
	static const Bytes data32(32, 0x33);
	static const Bytes id16(16, 0x49);
	static const Bytes peerId16(16, 0x41);
	static const Bytes point(64, 0x50);
	static const Bytes tempPoint(64, 0x54);
	static const Bytes scalar(32, 0x70);
	static const Bytes rsaPublic(132, 0x50);
	/* An ECC cipher block of 256 bits: C1, hash, 16 bytes of C2. */
	static const Bytes eccBlock =
		cat(cat(Bytes(64, 0xC1), Bytes(32, 0x4A)), Bytes(16, 0xC2));
	// The device form of an ECC cipher block inserts a 4-byte C2 length (00000010) after the hash:
	// 64 + 32 + 4 + 16 = 116 bytes from the 112-byte eccBlock.
	const std::string eccRecord = rep("C1", 64) + rep("4A", 32) + "00000010" + rep("C2", 16);
	// text is a local, so the lambdas that use it capture by reference.
	const auto text = [](const char *s) { return reinterpret_cast<const unsigned char *>(s); };
	const std::vector<WireCase> cases = {
		{ "genECCKeyPair",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Data is app 0001, container 0002 and the 256 bits as 4 bytes, 8 in all, then Le
			  // 0000.
			  return s.genECCKeyPair(h, c, 1, 2, 256, nullptr, &n);
		  },
		  "80700000 000008 0001000200000100 0000" },
		{ "eccSignData, digest form",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  // P1 02 is the sign type; data is 4 id bytes + 32 = 36, Lc 0x24.
			  return s.eccSignData(h, c, 1, 2, 2, nullptr, 0, data32.data(), data32.size(),
					       &bits, nullptr, &n);
		  },
		  "80740200 000024 00010002" + rep("33", 32) + "0000" },
		{ "eccSignData, with signer id",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  // Sign type 1 in P1 adds a 4-byte id length and the 16-byte id: 4 + 4 + 16 + 32 =
			  // 56, Lc 0x38.
			  return s.eccSignData(h, c, 1, 2, 1, id16.data(), id16.size(), data32.data(),
					       data32.size(), &bits, nullptr, &n);
		  },
		  "80740100 000038 00010002 00000010" + rep("49", 16) + rep("33", 32) + "0000" },
		{ "eccSignData, digest form ignores an id",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  // Sign type 2 drops the id even when one is given, so the bytes equal the first
			  // digest case.
			  return s.eccSignData(h, c, 1, 2, 2, id16.data(), id16.size(), data32.data(),
					       data32.size(), &bits, nullptr, &n);
		  },
		  "80740200 000024 00010002" + rep("33", 32) + "0000" },
		{ "eccVerify has no Le",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  static const Bytes signature(64, 0x5A);
			  // Bits 4 + point 64 + length 4 + data 32 + signature 64 = 168, Lc 0xA8, and no Le.
			  return s.eccVerify(h, c, 256, point.data(), point.size(), data32.data(),
					     data32.size(), signature.data(), signature.size());
		  },
		  "80760000 0000A8 00000100" + rep("50", 64) + "00000020" + rep("33", 32) +
			  rep("5A", 64) },
		{ "extECCEncrypt",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  // Bits 4 + point 64 + length 4 + 16 data bytes = 88, Lc 0x58.
			  return s.extECCEncrypt(h, c, 256, point.data(), point.size(), data16.data(),
						 data16.size(), &bits, nullptr, &n);
		  },
		  "807A0000 000058 00000100" + rep("50", 64) + "00000010" + rep("33", 16) + "0000" },
		{ "extECCDecrypt: the C2 length after the hash value",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Bits 4 + scalar 32 + the 116-byte device record = 152, Lc 0x98.
			  return s.extECCDecrypt(h, c, 256, scalar.data(), scalar.size(), eccBlock.data(),
						 eccBlock.size(), nullptr, &n);
		  },
		  "807C0000 000098 00000100" + rep("70", 32) + eccRecord + "0000" },
		{ "eccExportSessionKey: the trailing word after the key",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  uint16_t id = 0;
			  // App/container 4 + algorithm 4 + point 64 + bits 4 = 76, Lc 0x4C; the bit length
			  // comes after the key.
			  return s.eccExportSessionKey(h, c, 1, 2, 0x401, point.data(), point.size(), 256,
						       &bits, nullptr, &n, &id);
		  },
		  "80780000 00004C 00010002 00000401" + rep("50", 64) + "00000100 0000" },
		{ "generateAgreementDataWithECC",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint32_t bits = 0;
			  uint32_t agreement = 0;
			  size_t n = 0;
			  // 4 + algorithm 4 + id length 4 + 16-byte id = 28, Lc 0x1C.
			  return s.generateAgreementDataWithECC(h, c, 1, 2, 0x401, id16.data(),
								id16.size(), &bits, nullptr, &n,
								&agreement);
		  },
		  "80820000 00001C 00010002 00000401 00000010" + rep("49", 16) + "0000" },
		{ "importSessionKey, plain form",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  static const Bytes wrapped(128, 0x57);
			  uint16_t id = 0;
			  // Form 0 sends the wrapped key behind a 4-byte length: 4 + 4 + 4 + 128 = 140, Lc
			  // 0x8C, with no Le.
			  return s.importSessionKey(h, c, 1, 2, 0x401, 0, 256, wrapped.data(),
						    wrapped.size(), &id);
		  },
		  "80A00000 00008C 00010002 00000401 00000080" + rep("57", 128) },
		{ "importSessionKey, any non-zero form is an ECC cipher block",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint16_t id = 0;
			  // Form 2 sends length 0x78 = 120 (4 bits bytes + the 116-byte record), then the bits
			  // and the record: 4 + 4 + 4 + 4 + 116 = 132, Lc 0x84.
			  return s.importSessionKey(h, c, 1, 2, 0x401, 2, 256, eccBlock.data(),
						    eccBlock.size(), &id);
		  },
		  "80A00000 000084 00010002 00000401 00000078 00000100" + eccRecord },
		{ "encrypt in one shot",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Three 16-bit ids and 16 bytes make 22, Lc 0x16, then Le 0000; decrypt sends the
			  // same without Le.
			  return s.encrypt(h, c, 1, 2, 3, data16.data(), data16.size(), nullptr, &n);
		  },
		  "80A60000 000016 000100020003" + rep("33", 16) + "0000" },
		{ "decrypt in one shot has no Le",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  return s.decrypt(h, c, 1, 2, 3, data16.data(), data16.size(), nullptr, &n);
		  },
		  "80AE0000 000016 000100020003" + rep("33", 16) },
		{ "digestInit with a public key and a signer id",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  // P2 is the algorithm 1; bits 4 + point 64 + length 4 + id 16 = 88, Lc 0x58.
			  return s.digestInit(h, c, 1, 256, point.data(), point.size(), id16.data(),
					      id16.size());
		  },
		  "80B40001 000058 00000100" + rep("50", 64) + "00000010" + rep("49", 16) },
		{ "digestInit with a public key but no signer id",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  // With a null id the key and id are dropped entirely and Lc is 0, even though a
			  // point is given and the id length is 16.
			  return s.digestInit(h, c, 2, 256, point.data(), point.size(), nullptr, 16);
		  },
		  "80B40002 000000" },
		{ "digest sends the input alone",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Only the 3 bytes the length asks for are sent.
			  return s.digest(h, c, 2, data16.data(), 3, nullptr, &n);
		  },
		  "80B60000 000003 333333" },
		{ "RSASignData, flag 0 and SHA-256",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Flag 0 gives P1 01 and hash 4 gives P2 03; flag 7 with hash 1 below gives P1 02
			  // and P2 01.
			  return s.RSASignData(h, c, 1, 2, 0, 4, data32.data(), data32.size(), nullptr,
					       &n);
		  },
		  "80580103 000024 00010002" + rep("33", 32) },
		{ "RSASignData, flag 7 and SM3",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  return s.RSASignData(h, c, 1, 2, 7, 1, data32.data(), data32.size(), nullptr,
					       &n);
		  },
		  "80580201 000024 00010002" + rep("33", 32) },
		{ "RSAVerify",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  static const Bytes signature(128, 0x5A);
			  // A 2-byte signature length 0080 sits before the signature: 4 + 132 + 4 + 32 + 2 +
			  // 128 = 302, which fills two Lc bytes, 00 01 2E.
			  return s.RSAVerify(h, c, 0, 4, 1024, rsaPublic.data(), rsaPublic.size(),
					     data32.data(), data32.size(), signature.data(),
					     signature.size());
		  },
		  "805E0103 00012E 00000400" + rep("50", 132) + "00000020" + rep("33", 32) + "0080" +
			  rep("5A", 128) },
		{ "encryptInit",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  // Ids 6 + algorithm 4 + IV length 2 + padding 4 + feedback 4 = 20, Lc 0x14.
			  return s.encryptInit(h, c, 1, 2, 3, 0x402, nullptr, 0, 1, 0);
		  },
		  "80A40000 000014 000100020003 00000402 0000 00000001 00000000" },
		{ "encryptInit with an IV",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  // A 16-byte IV follows its length 0010, giving 36, Lc 0x24.
			  return s.encryptInit(h, c, 1, 2, 3, 0x402, key16.data(), key16.size(), 1, 0);
		  },
		  "80A40000 000024 000100020003 00000402 0010" + rep("5C", 16) +
			  "00000001 00000000" },
		{ "encryptInit, any padding type is one flag",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  // Padding type 5 goes out as 00000001, the same as 1.
			  return s.encryptInit(h, c, 1, 2, 3, 0x402, nullptr, 0, 5, 0);
		  },
		  "80A40000 000014 000100020003 00000402 0000 00000001 00000000" },
		{ "destroySessionKey",
		  [](SKFAPI &s, DevHandle *h, void *c) { return s.destroySessionKey(h, c, 1, 2, 3); },
		  "80C40000 000006 000100020003 0000" },
		{ "digestInit without a key",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  // Algorithm 4 becomes P2 03, the same mapping RSASignData gives hash 4.
			  return s.digestInit(h, c, 4, 0, nullptr, 0, nullptr, 0);
		  },
		  "80B40003 000000" },
		{ "digestFinal without input",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // No input means Lc 0 and no Le.
			  return s.digestFinal(h, c, 1, nullptr, 0, nullptr, &n);
		  },
		  "80BA0000 000000" },
		{ "setSymmKey",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint16_t id = 0;
			  // Key id answered in 2 bytes (Le 0002); importSymmKey below adds a 4-byte key
			  // length, 28 in place of 24.
			  return s.setSymmKey(h, c, 1, 2, 0x401, key16.data(), key16.size(), &id);
		  },
		  "808C0000 000018 00010002 00000401" + rep("5C", 16) + "0002" },
		{ "importSymmKey",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint16_t id = 0;
			  return s.importSymmKey(h, c, 1, 2, 0x401, key16.data(), key16.size(), &id);
		  },
		  "80A20000 00001C 00010002 00000401 00000010" + rep("5C", 16) + "0002" },
		{ "macFinal without input",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Only the three ids, then Le 0010 for a 16-byte result.
			  return s.macFinal(h, c, 1, 2, 3, nullptr, 0, nullptr, &n);
		  },
		  "80C20000 000006 000100020003 0010" },
		{ "genExtRSAKey",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  _COSAPI_SKF_RSAPRIVATEKEYBLOB key;
			  // The bit length goes as 2 bytes, 0400, and Le is 0484.
			  return s.genExtRSAKey(h, c, 1024, &key);
		  },
		  "80520000 000002 0400 0484" },
		{ "genRSAKeyPair",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // 2048 bits goes as 2 bytes, 0800, after the two ids.
			  return s.genRSAKeyPair(h, c, 1, 2, 2048, nullptr, &n);
		  },
		  "80540000 000006 000100020800 0000" },
		{ "clearSecureState",
		  [](SKFAPI &s, DevHandle *h, void *c) { return s.clearSecureState(h, c, 0x1234); },
		  "801C0000 000002 1234" },
		{ "devAuth takes P2 from the family bit, SM1 first",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  // 0x501 gives P2 02, the same as 0x101 below; 0x401 gives 00 and 0x201 gives 01.
			  // Only the one requested key byte is sent.
			  return s.devAuth(h, c, 0x501, key16.data(), 1);
		  },
		  "80100002 000001 5C" },
		{ "devAuth with SM4",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  return s.devAuth(h, c, 0x401, key16.data(), 1);
		  },
		  "80100000 000001 5C" },
		{ "devAuth with SSF33",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  return s.devAuth(h, c, 0x201, key16.data(), 1);
		  },
		  "80100001 000001 5C" },
		{ "devAuth with SM1",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  return s.devAuth(h, c, 0x101, key16.data(), 1);
		  },
		  "80100002 000001 5C" },
		{ "getDevInfo",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  _COSAPI_SKF_DevInfo info;
			  return s.getDevInfo(h, c, &info);
		  },
		  "80040000 000000" },
		{ "genRandom asks its length",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  unsigned char out[16];
			  // No data: the 3 bytes after P2 are the extended Le, 16 here and 8 for the MAC
			  // challenge.
			  return s.genRandom(h, c, out, sizeof(out));
		  },
		  "80500000 000010" },
		{ "getPinInfo",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  _COSAPI_SKF_PinInfo info;
			  // P2 is the PIN type; Le 0003 matches the exact 3-byte reply the reply checks
			  // demand.
			  return s.getPinInfo(h, c, 1, 0x0102, &info);
		  },
		  "80140001 000002 0102 0003" },
		{ "createApplication",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  Struct_cosAPPLICATIONINFO r;
			  // The record is 80 bytes: name 32, admin PIN 16, retries 4, user PIN 16, retries 4,
			  // rights 4, two single bytes and a 16-bit value, big-endian throughout.
			  std::memset(&r, 0, sizeof(r));
			  std::memcpy(r.appName, "APP1", 4);
			  std::memcpy(r.adminPin, "ADMIN", 5);
			  r.adminPinRetryCount = 10;
			  std::memcpy(r.userPin, "USER", 4);
			  r.userPinRetryCount = 3;
			  r.createFileRights = 0x10;
			  r.value1 = 0x01;
			  r.value2 = 0x02;
			  r.value3 = 0x0304;
			  return s.createApplication(h, c, &r);
		  },
		  "80200000 000050 41505031" + rep("00", 28) + "41444D494E" + rep("00", 11) +
			  "0000000A 55534552" + rep("00", 12) + "00000003 00000010 01 02 0304" },
		{ "enumApplication",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  return s.enumApplication(h, c, nullptr, &n);
		  },
		  "80220000 000000" },
		{ "openApplication",
		  [&](SKFAPI &s, DevHandle *h, void *c) {
			  _COSAPI_SKF_AppOpenInfo info;
			  // Le 000A: the reply checks accept exactly 10 bytes for this command.
			  return s.openApplication(h, c, text("APP1"), 4, &info);
		  },
		  "80260000 000004 41505031 000A" },
		{ "createFile",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  _COSAPI_SKF_FileAttr attr;
			  std::memset(&attr, 0, sizeof(attr));
			  std::memcpy(attr.fileName, "F1", 2);
			  attr.fileSize = 0x1234;
			  attr.readRights = 0x10;
			  attr.writeRights = 0x01;
			  // The app id 0102 is P1/P2; name 32 + size 4 + two rights of 4 = 44, Lc 0x2C.
			  return s.createFile(h, c, 0x0102, &attr);
		  },
		  "80300102 00002C 4631" + rep("00", 30) + "00001234 00000010 00000001" },
		{ "getFileInfo",
		  [&](SKFAPI &s, DevHandle *h, void *c) {
			  _COSAPI_SKF_FileInfo info;
			  // Le 000C: replies of 11 and 13 bytes are refused.
			  return s.getFileInfo(h, c, 0x0102, text("F1"), 2, &info);
		  },
		  "80360102 000002 4631 000C" },
		{ "createContainer with a name of 64 bytes",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  const Bytes name(64, 0x4E);
			  uint16_t id = 0;
			  // 2 + 64 = 66, Lc 0x42; 64 is the longest name, since 65 is refused before sending.
			  return s.createContainer(h, c, 1, name.data(), name.size(), &id);
		  },
		  "80400000 000042 0001" + rep("4E", 64) + "0002" },
		{ "enumContainer has no Le",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Only the app id, and no Le.
			  return s.enumContainer(h, c, 1, nullptr, &n);
		  },
		  "80460000 000002 0001" },
		{ "getContainerInfo",
		  [&](SKFAPI &s, DevHandle *h, void *c) {
			  _COSAPI_SKF_ContainerInfo info;
			  // Le 000B: a 10-byte reply is refused and a 12-byte one accepted.
			  return s.getContainerInfo(h, c, 1, text("CON1"), 4, &info);
		  },
		  "804A0000 000006 0001 434F4E31 000B" },
		{ "exportPublicKey",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  unsigned char form = 0;
			  uint32_t bits = 0;
			  size_t n = 0;
			  // P1 is the sign flag 1; the data is the two ids.
			  return s.exportPublicKey(h, c, 1, 2, 1, &form, &bits, nullptr, &n);
		  },
		  "80880100 000004 00010002 0000" },
		{ "changeDevAuthKey_Plain",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  // The new key is sent as it is, 16 bytes.
			  return s.changeDevAuthKey_Plain(h, c, key16.data(), key16.size());
		  },
		  "80120000 000010" + rep("5C", 16) },
		{ "deleteApplication",
		  [&](SKFAPI &s, DevHandle *h, void *c) {
			  return s.deleteApplication(h, c, text("APP1"), 4);
		  },
		  "80240000 000004 41505031" },
		{ "closeApplication",
		  [](SKFAPI &s, DevHandle *h, void *c) { return s.closeApplication(h, c, 0x1234); },
		  "80280000 000002 1234" },
		{ "deleteFile",
		  [&](SKFAPI &s, DevHandle *h, void *c) {
			  return s.deleteFile(h, c, 0x0102, text("F1"), 2);
		  },
		  "80320102 000002 4631" },
		{ "enumFiles",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // The app id is P1/P2 and the command carries no data.
			  return s.enumFiles(h, c, 0x0102, nullptr, &n);
		  },
		  "80340102 000000" },
		{ "openContainer",
		  [&](SKFAPI &s, DevHandle *h, void *c) {
			  uint16_t id = 0;
			  return s.openContainer(h, c, 1, text("CON1"), 4, &id);
		  },
		  "80420000 000006 0001 434F4E31 0002" },
		{ "closeContainer",
		  [](SKFAPI &s, DevHandle *h, void *c) { return s.closeContainer(h, c, 1, 2); },
		  "80440000 000004 00010002" },
		{ "deleteContainer",
		  [&](SKFAPI &s, DevHandle *h, void *c) {
			  return s.deleteContainer(h, c, 1, text("CON1"), 4);
		  },
		  "80480000 000006 0001 434F4E31" },
		{ "importECCKeyPair: the wrapped key as a device cipher block",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  // 16 bytes of ids, type, algorithm and bits + the 116-byte record + bits 4 + point
			  // 64 + length 4 + scalar 32 = 236, Lc 0xEC.
			  return s.importECCKeyPair(h, c, 1, 2, 1, 0x401, 256, eccBlock.data(),
						    eccBlock.size(), 256, point.data(), point.size(),
						    scalar.data(), scalar.size());
		  },
		  "80720000 0000EC 00010002 00000001 00000401 00000100" + eccRecord + "00000100" +
			  rep("50", 64) + "00000020" + rep("70", 32) },
		{ "extECCSign",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Bits 4 + scalar 32 + length 4 + data 32 = 72, Lc 0x48.
			  return s.extECCSign(h, c, 256, scalar.data(), scalar.size(), data32.data(),
					      data32.size(), nullptr, &n);
		  },
		  "807E0000 000048 00000100" + rep("70", 32) + "00000020" + rep("33", 32) + "0000" },
		{ "eccExportSessionKeyEx",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  // Three 16-bit ids 6 + bits 4 + point 64 = 74, Lc 0x4A.
			  return s.eccExportSessionKeyEx(h, c, 1, 2, 3, 256, point.data(), point.size(),
							 &bits, nullptr, &n);
		  },
		  "80800000 00004A 0001 0002 0003 00000100" + rep("50", 64) + "0000" },
		{ "generateAgreementDataAndKeyWithECC",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  uint16_t id = 0;
			  // 4 + 4 + (4 + 64) twice + (4 + 16) twice = 184, Lc 0xB8, then Le 0000.
			  return s.generateAgreementDataAndKeyWithECC(
				  h, c, 1, 2, 0x401, 256, point.data(), point.size(), 256,
				  tempPoint.data(), tempPoint.size(), id16.data(), id16.size(),
				  peerId16.data(), peerId16.size(), &bits, nullptr, &n, &id);
		  },
		  "80840000 0000B8 00010002 00000401 00000100" + rep("50", 64) + "00000100" +
			  rep("54", 64) + "00000010" + rep("49", 16) + "00000010" + rep("41", 16) +
			  "0000" },
		{ "generateKeyWithECC",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  uint16_t id = 0;
			  // Agreement id 42 goes as 0000002A; 164 bytes in all, Lc 0xA4, and Le 0004 asks a
			  // 4-byte key-id field.
			  return s.generateKeyWithECC(h, c, 1, 2, 42, 256, point.data(), point.size(),
						      256, tempPoint.data(), tempPoint.size(),
						      id16.data(), id16.size(), &id);
		  },
		  "80860000 0000A4 00010002 0000002A 00000100" + rep("50", 64) + "00000100" +
			  rep("54", 64) + "00000010" + rep("49", 16) + "0004" },
		{ "encryptUpdate",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  return s.encryptUpdate(h, c, 1, 2, 3, data16.data(), data16.size(), nullptr,
						 &n);
		  },
		  "80A80000 000016 000100020003" + rep("33", 16) },
		{ "encryptFinal without input",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // With no input only the three ids go out, and there is no Le; with input the data
			  // follows them.
			  return s.encryptFinal(h, c, 1, 2, 3, nullptr, 0, nullptr, &n);
		  },
		  "80AA0000 000006 000100020003" },
		{ "encryptFinal with input",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  return s.encryptFinal(h, c, 1, 2, 3, data16.data(), data16.size(), nullptr,
						&n);
		  },
		  "80AA0000 000016 000100020003" + rep("33", 16) },
		{ "decryptUpdate",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  return s.decryptUpdate(h, c, 1, 2, 3, data16.data(), data16.size(), nullptr,
						 &n);
		  },
		  "80B00000 000016 000100020003" + rep("33", 16) },
		{ "decryptFinal with an empty input",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // A non-null input of length 0 is sent like no input, only the ids.
			  return s.decryptFinal(h, c, 1, 2, 3, data16.data(), 0, nullptr, &n);
		  },
		  "80B20000 000006 000100020003" },
		{ "mac in one shot",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Unlike encryptUpdate this one-shot MAC asks a 16-byte result with Le 0010.
			  return s.mac(h, c, 1, 2, 3, data16.data(), data16.size(), nullptr, &n);
		  },
		  "80BE0000 000016 000100020003" + rep("33", 16) + "0010" },
		{ "importRSAKeyPair",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  const Bytes wrapped(128, 0x57), pair(32, 0x45);
			  // 4 + 4 + (4 + 128) + bits 4 + (4 + 32) = 180, Lc 0xB4; the bits go as 4 bytes here.
			  return s.importRSAKeyPair(h, c, 1, 2, 0x401, wrapped.data(), 128, 1024,
						    pair.data(), 32);
		  },
		  "80560000 0000B4 00010002 00000401 00000080" + rep("57", 128) + "00000400 00000020" +
			  rep("45", 32) },
		{ "RSAExportSessionKey",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  uint16_t id = 0;
			  // 4 + 4 + 4 + 132 = 144, Lc 0x90, with no Le.
			  return s.RSAExportSessionKey(h, c, 1, 2, 0x401, 1024, rsaPublic.data(),
						       rsaPublic.size(), nullptr, &n, &id);
		  },
		  "805A0000 000090 00010002 00000401 00000400" + rep("50", 132) },
		{ "RSAExportSessionKeyEx asks the modulus length",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Le 0080 is 1024 / 8; the data is 6 + 4 + 132 = 142, Lc 0x8E.
			  return s.RSAExportSessionKeyEx(h, c, 1, 2, 3, 1024, rsaPublic.data(),
							 rsaPublic.size(), nullptr, &n);
		  },
		  "805C0000 00008E 000100020003 00000400" + rep("50", 132) + "0080" },
		{ "setLabel of the whole 32 bytes",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  static const Bytes label = hex("4B4F5256454E495448 2D4C4142454C2D 0102030405060708"
							 "090A0B0C0D0E0F 20");
			  // All 32 bytes are sent, Lc 0x20; 33 is refused before sending.
			  return s.setLabel(h, c, label.data(), label.size());
		  },
		  "80020000 000020 4B4F5256454E4954482D4C4142454C2D0102030405060708090A0B0C0D0E0F20" },
		{ "importCertificate",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  static const Bytes cert = hex("308201");
			  // Container and key ids, the flag byte, a 4-byte length and the data: 2 + 2 + 1 + 4
			  // + 3 = 12.
			  return s.importCertificate(h, c, 0x0102, 0x0304, 1, cert.data(), cert.size());
		  },
		  "804C0000 00000C 0102 0304 01 00000003 308201" },
		{ "exportCertificate",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  return s.exportCertificate(h, c, 0x0102, 0x0304, 1, nullptr, &n);
		  },
		  "804E0100 000004 0102 0304 0000" },
		{ "extRSAPriKeyOperation takes every part of the record",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  _COSAPI_SKF_RSAPRIVATEKEYBLOB key;
			  // The 0xEE fill shows that only the part of each field that 1024 bits uses is sent:
			  // modulus 128, exponent 4, private exponent 128, five CRT parts of 64, then length 4
			  // and 16 data bytes, 604 in all (Lc 0x25C).
			  std::memset(&key, 0xEE, sizeof(key));
			  key.bitLen = 1024;
			  std::memset(key.modulus, 0xA1, 128);
			  const Bytes exponent = hex("00010001");
			  std::memcpy(key.publicExponent, exponent.data(), 4);
			  std::memset(key.privateExponent, 0xD1, 128);
			  std::memset(key.prime1, 0x11, 64);
			  std::memset(key.prime2, 0x22, 64);
			  std::memset(key.prime1Exponent, 0x33, 64);
			  std::memset(key.prime2Exponent, 0x44, 64);
			  std::memset(key.coefficient, 0x55, 64);
			  size_t n = 0;
			  return s.extRSAPriKeyOperation(h, c, &key, data16.data(), data16.size(),
							 nullptr, &n);
		  },
		  "80620000 00025C 00000400" + rep("A1", 128) + "00010001" + rep("D1", 128) +
			  rep("11", 64) + rep("22", 64) + rep("33", 64) + rep("44", 64) +
			  rep("55", 64) + "00000010" + rep("33", 16) },
		{ "extRSAPubKeyOperation",
		  [](SKFAPI &s, DevHandle *h, void *c) {
			  size_t n = 0;
			  // Bits 4 + public key 132 + length 4 + data 16 = 156, Lc 0x9C.
			  return s.extRSAPubKeyOperation(h, c, 1024, rsaPublic.data(), rsaPublic.size(),
							 data16.data(), data16.size(), nullptr, &n);
		  },
		  "80600000 00009C 00000400" + rep("50", 132) + "00000010" + rep("33", 16) },
	};
	for (const WireCase &t : cases) {
		SCOPED_TRACE(t.name);
		// A fresh rig per case, so sent() and last() see only this call.
		SkfClassRig rig(GetParam());
		rig.answerNext({}, 0x6A88);
		EXPECT_EQ(t.call(rig.skf(), rig.h(), rig.c()), COS_DEV_DATA_NOT_FOUND);
		// ASSERT stops the byte comparison when a different number of APDUs went out.
		ASSERT_EQ(rig.sent(), 1u);
		EXPECT_EQ(rig.last(), hex(t.apdu));
		// For the classes other than the UART USB key this list is empty and the check is skipped.
		for (const auto &r : rig.moduleRequests()) {
			EXPECT_TRUE(r.tagged && r.moduleFrame) << "the UART USB key sends module frames";
		}
	}
}

// All four classes run the same cases; the test names come from skftest::skfClassName.
INSTANTIATE_TEST_SUITE_P(Classes, SkfCommandBytes,
			 ::testing::Values(SkfClass::UsbKey, SkfClass::UartUsbKey, SkfClass::HidKey,
					   SkfClass::Taveno),
			 skftest::skfClassName);

// The verify is preceded by an 8-byte challenge. Its data is app id 0007 and the 16-byte ECB
// encryption of 08 00, the challenge, 80 and 5 zeros under the PIN key: 2 + 16 = 18, Lc 0x12, with
// P2 the PIN type. The return value is ignored; only the bytes are checked.
TEST(SkfCommandLayer, VerifyPinProvesTheChallenge)
{
	SkfKeyBench bench;
	const Bytes challenge = hex("0102030405060708");
	bench.answerNext(challenge);
	const std::string pin = "123456";
	bench.skf.verifyPin(bench.h(), bench.c(), 1, 0x0007,
			    reinterpret_cast<const unsigned char *>(pin.data()), pin.size());
	const auto apdus = bench.server.received();
	ASSERT_EQ(apdus.size(), 2u);
	EXPECT_EQ(apdus[0], hex("80500000000008"));
	/* PIN key: SHA-1 of the PIN padded to 16 bytes, first 16 bytes. */
	Bytes block(pin.begin(), pin.end());
	block.resize(16, 0);
	// The PIN key is SHA-1 of the PIN zero-padded to 16, cut from 20 bytes to 16.
	Bytes key = skftest::digest(EVP_sha1(), block);
	key.resize(16);
	const Bytes proof =
		skftest::sm4(false, key, {}, hex("0800 0102030405060708 80 0000000000"));
	Bytes expected = hex("80180001 000012 0007");
	expected.insert(expected.end(), proof.begin(), proof.end());
	EXPECT_EQ(apdus[1], expected);
}

/* A PIN change or unblock: a challenge, then CLA 84 with the application id,
 * the new PIN's 16-byte block length-framed under the authorising PIN's key
 * in ECB, and the MAC under that key with the challenge as IV. */
TEST(SkfCommandLayer, PinChangesAreSecuredUnderTheAuthorisingPin)
{
	const Bytes challenge = hex("A0A1A2A3A4A5A6A7");
	const struct {
		const char *name;
		std::function<COSRet(SkfKeyBench &)> call;
		const char *header;
		std::string authorising;
		std::string fresh;
	} cases[] = {
		{ "changePin",
		  [](SkfKeyBench &b) {
			  return b.skf.changePin(b.h(), b.c(), 1, 0x0102,
						 reinterpret_cast<const unsigned char *>("123456"), 6,
						 reinterpret_cast<const unsigned char *>("654321"), 6);
		  },
		  "84160001 000026", "123456", "654321" },
		{ "unlockPin",
		  [](SkfKeyBench &b) {
			  return b.skf.unlockPin(b.h(), b.c(), 0x0102,
						 reinterpret_cast<const unsigned char *>("ADMIN-PIN"), 9,
						 reinterpret_cast<const unsigned char *>("111111"), 6);
		  },
		  "841A0000 000026", "ADMIN-PIN", "111111" },
	};
	for (const auto &t : cases) {
		SCOPED_TRACE(t.name);
		SkfKeyBench bench;
		bench.answerNext(challenge);
		t.call(bench);
		const auto apdus = bench.server.received();
		ASSERT_EQ(apdus.size(), 2u);
		EXPECT_EQ(apdus[0], hex("80500000000008"));

		Bytes block(t.authorising.begin(), t.authorising.end());
		block.resize(16, 0);
		Bytes key = skftest::digest(EVP_sha1(), block);
		key.resize(16);
		// The inner frame starts with the length 16 as 10 00, then the zero-padded 16-byte new PIN
		// and 80, padded to 32 bytes.
		Bytes plain = hex("1000");
		Bytes fresh(t.fresh.begin(), t.fresh.end());
		fresh.resize(16, 0);
		plain = cat(plain, fresh);
		plain.push_back(0x80);
		plain.resize(32, 0);
		// Body = app id 0102 + 32 encrypted bytes = 34; with 4 MAC bytes the header's Lc is 0x26.
		const Bytes body = cat(hex("0102"), skftest::sm4(false, key, {}, plain));

		// 7 + 34 = 41 MAC input bytes, 80 makes 42, zeros fill to 48.
		Bytes input = cat(hex(t.header), body);
		input.push_back(0x80);
		input.resize(48, 0);
		Bytes iv = challenge;
		iv.resize(16, 0);
		const Bytes cbc = skftest::sm4(true, key, iv, input);
		// The sent APDU is the header, the body and the first 4 bytes of the last CBC block.
		const Bytes expected = cat(cat(hex(t.header), body), Bytes(cbc.end() - 16, cbc.end() - 12));
		EXPECT_EQ(apdus[1], expected);
	}
}

TEST(SkfCommandLayer, PinsWithTrailingZerosShareTheirKey)
{
	unsigned char a[16], b[16];
	// The array is zero beyond the six digits, so lengths 6 and 16 give the same 16 bytes once 6
	// is zero-padded, and the two derived keys must match.
	const unsigned char pin[16] = { '1', '2', '3', '4', '5', '6' };
	ASSERT_EQ(SKFAPIBase::pinKey(pin, 6, a), COS_OK);
	ASSERT_EQ(SKFAPIBase::pinKey(pin, 16, b), COS_OK);
	EXPECT_EQ(0, std::memcmp(a, b, 16));
}

/* ---- chunked files ---- */

TEST(SkfCommandLayer, FileTransfersInChunks)
{
	// 10000 bytes with a 10-byte name: each write APDU carries 8 fixed bytes + the name + data,
	// with Lc at most 4094, so chunks are 4094 - 18 = 4076, 4076 and 1848.
	SkfKeyBench bench;
	const uint16_t app = 1;
	const Bytes name = skftest::bytesOf("0123456789");
	Bytes data(10000);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<uint8_t>(i ^ 0x5A);
	/* Every write chunk is answered 90 00 by a stand-in. */
	size_t chunk = 0;
	// An override covers only the next APDU, so each one re-arms itself until three chunks have
	// been answered.
	std::function<void()> arm = [&]() {
		bench.server.overrideNext([&](const cosapi::sim::SkfApduServer::Apdu &) {
			if (++chunk < 3)
				arm();
			return cosapi::sim::SkfKeyModel::Reply{};
		});
	};
	arm();
	ASSERT_EQ(bench.skf.writeFile(bench.h(), bench.c(), app, 0, name.data(), name.size(),
				      data.data(), data.size()),
		  COS_OK);
	auto apdus = bench.server.received();
	ASSERT_EQ(apdus.size(), 3u);
	const size_t lengths[3] = { 4076, 4076, 1848 };
	const size_t offsets[3] = { 0, 4076, 8152 };
	for (size_t i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		const Bytes &a = apdus[i];
		// 7 header bytes, 8 fixed bytes, the 10-byte name and the chunk.
		ASSERT_EQ(a.size(), 7 + 8 + name.size() + lengths[i]);
		EXPECT_EQ(Bytes(a.begin(), a.begin() + 4), hex("803A0000"));
		EXPECT_EQ((a[5] << 8) | a[6], int(8 + name.size() + lengths[i]));
		// Bytes 9-10 hold the chunk's offset, 11-12 the name length, 23-24 the chunk length; the
		// data starts at 25.
		EXPECT_EQ((a[9] << 8) | a[10], int(offsets[i]));
		EXPECT_EQ((a[11] << 8) | a[12], int(name.size()));
		EXPECT_EQ((a[23] << 8) | a[24], int(lengths[i]));
		EXPECT_EQ(Bytes(a.begin() + 25, a.end()),
			  Bytes(data.begin() + offsets[i], data.begin() + offsets[i] + lengths[i]));
	}

	/* Reads: chunk lengths 4096, 4096, 1808 at 0, 4096, 8192, each with Le 27 10. */
	bench.server.clearReceived();
	size_t served = 0;
	// Each read is answered with the slice its own offset and length ask for, taken from the
	// command data at bytes 2-3 and 4-5.
	std::function<void()> serve = [&]() {
		bench.server.overrideNext([&](const cosapi::sim::SkfApduServer::Apdu &a) {
			const size_t offset = (a.data[2] << 8) | a.data[3];
			const size_t length = (a.data[4] << 8) | a.data[5];
			if (++served < 3)
				serve();
			cosapi::sim::SkfKeyModel::Reply r;
			r.data.assign(data.begin() + offset, data.begin() + offset + length);
			return r;
		});
	};
	serve();
	Bytes back(data.size());
	size_t backLength = back.size();
	ASSERT_EQ(bench.skf.readFile(bench.h(), bench.c(), app, 0, data.size(), name.data(),
				     name.size(), back.data(), &backLength),
		  COS_OK);
	EXPECT_EQ(back, data);
	apdus = bench.server.received();
	ASSERT_EQ(apdus.size(), 3u);
	const size_t readLengths[3] = { 4096, 4096, 1808 };
	for (size_t i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		const Bytes &a = apdus[i];
		EXPECT_EQ((a[9] << 8) | a[10], int(i * 4096));
		EXPECT_EQ((a[11] << 8) | a[12], int(readLengths[i]));
		// 27 10 is 10000, the whole read length, repeated in each chunk's Le.
		EXPECT_EQ(Bytes(a.end() - 2, a.end()), hex("2710"));
	}
}

/* ---- replies the layer refuses ---- */

struct ReplyCase {
	const char *name;
	Bytes reply;
	std::function<COSRet(SkfKeyBench &)> call;
	COSRet expected;
};

/* Calls that two reply cases make alike. */
COSRet openApplicationA(SkfKeyBench &b)
{
	// Shared by the 9- and 10-byte reply cases; the name is one byte.
	_COSAPI_SKF_AppOpenInfo info;
	return b.skf.openApplication(b.h(), b.c(), reinterpret_cast<const unsigned char *>("A"), 1,
				     &info);
}

COSRet eccKeyPairLengthQuery(SkfKeyBench &b)
{
	size_t n = 0;
	// A null output makes this a length query.
	return b.skf.genECCKeyPair(b.h(), b.c(), 1, 2, 256, nullptr, &n);
}

COSRet fileInfoF(SkfKeyBench &b)
{
	_COSAPI_SKF_FileInfo info;
	return b.skf.getFileInfo(b.h(), b.c(), 1, reinterpret_cast<const unsigned char *>("F"), 1,
				 &info);
}

TEST(SkfCommandLayer, ReplyLengthsAreChecked)
{
	// Every case gets a fresh bench and its reply data with the default status; the refused cases
	// also show which outputs stay untouched.
	const std::vector<ReplyCase> cases = {
		{ "PIN information of 2 bytes", hex("0302"),
		  [](SkfKeyBench &b) {
			  // PIN information must be exactly 3 bytes: 2 and 4 are both refused, and the short
			  // reply leaves the record as it was.
			  _COSAPI_SKF_PinInfo info{ 9, 9, 9 };
			  const COSRet r = b.skf.getPinInfo(b.h(), b.c(), 1, 1, &info);
			  EXPECT_EQ(info.maxRetryCount, 9);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "PIN information of 4 bytes", hex("03020100"),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_PinInfo info;
			  return b.skf.getPinInfo(b.h(), b.c(), 1, 1, &info);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "application opening of 9 bytes", Bytes(9, 1),
		  openApplicationA,
		  COS_RECEIVE_DATA_INVALID },
		{ "application opening of 11 bytes", Bytes(11, 1),
		  openApplicationA,
		  COS_RECEIVE_DATA_INVALID },
		{ "container id of 1 byte", hex("07"),
		  [](SkfKeyBench &b) {
			  // A 1-byte id is refused and the id keeps its prior value; a 3-byte reply is
			  // accepted from its first two bytes.
			  uint16_t id = 0xBEEF;
			  const COSRet r = b.skf.createContainer(
				  b.h(), b.c(), 1, reinterpret_cast<const unsigned char *>("C"), 1,
				  &id);
			  EXPECT_EQ(id, 0xBEEF);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "container id of 3 bytes: the first two", hex("000709"),
		  [](SkfKeyBench &b) {
			  uint16_t id = 0;
			  const COSRet r = b.skf.openContainer(
				  b.h(), b.c(), 1, reinterpret_cast<const unsigned char *>("C"), 1,
				  &id);
			  EXPECT_EQ(id, 7);
			  return r;
		  },
		  COS_OK },
		{ "container information of 10 bytes", Bytes(10, 0),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_ContainerInfo info;
			  return b.skf.getContainerInfo(
				  b.h(), b.c(), 1, reinterpret_cast<const unsigned char *>("C"), 1,
				  &info);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "empty container list",
		  {},
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.enumContainer(b.h(), b.c(), 1, nullptr, &n);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "certificate longer than the reply", hex("00000010 0102"),
		  [](SkfKeyBench &b) {
			  // The length field announces 16 certificate bytes but only 2 follow.
			  size_t n = 0;
			  return b.skf.exportCertificate(b.h(), b.c(), 1, 2, 1, nullptr, &n);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "public key of an unknown form", cat(hex("00000100"), Bytes(65, 1)),
		  [](SkfKeyBench &b) {
			  unsigned char form = 7;
			  uint32_t bits = 0;
			  size_t n = 0;
			  const COSRet r = b.skf.exportPublicKey(b.h(), b.c(), 1, 2, 1, &form,
								 &bits, nullptr, &n);
			  // The bit length is written before the 65-byte key is refused, and the form stays 7.
			  // A 256-bit key needs 64 bytes.
			  EXPECT_EQ(bits, 256u);
			  EXPECT_EQ(form, 7);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "signature one byte short", cat(hex("00000100"), Bytes(63, 1)),
		  [](SkfKeyBench &b) {
			  const unsigned char data[32] = {};
			  uint32_t bits = 0;
			  size_t n = 0;
			  const COSRet r = b.skf.eccSignData(b.h(), b.c(), 1, 2, 2, nullptr, 0,
							     data, 32, &bits, nullptr, &n);
			  // A 256-bit signature needs 64 bytes; the bit length is still written.
			  EXPECT_EQ(bits, 256u);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "public key of 63 bytes", Bytes(63, 1),
		  eccKeyPairLengthQuery,
		  COS_RECEIVE_DATA_INVALID },
		{ "cipher announcing more C2 than came",
		  cat(cat(cat(hex("00000100"), Bytes(96, 2)), hex("00000020")), Bytes(16, 3)),
		  [](SkfKeyBench &b) {
			  // The C2 length says 0x20 = 32 bytes, but only 16 follow.
			  const unsigned char key[64] = {};
			  uint32_t bits = 0;
			  size_t n = 0;
			  return b.skf.extECCEncrypt(b.h(), b.c(), 256, key, 64, key, 16, &bits,
						     nullptr, &n);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "public key of 65 bytes", Bytes(65, 1),
		  eccKeyPairLengthQuery,
		  COS_RECEIVE_DATA_INVALID },
		{ "agreement id and bit length on a length query",
		  cat(cat(hex("00000100"), Bytes(64, 0x7E)), hex("0000002A")),
		  [](SkfKeyBench &b) {
			  const unsigned char id[16] = {};
			  uint32_t bits = 0, agreementId = 0;
			  size_t n = 0;
			  const COSRet r = b.skf.generateAgreementDataWithECC(
				  b.h(), b.c(), 1, 2, 0x401, id, 16, &bits, nullptr, &n, &agreementId);
			  // On a length query the bit length, the agreement id and the length 64 are all
			  // returned.
			  EXPECT_EQ(bits, 256u);
			  EXPECT_EQ(agreementId, 42u);
			  EXPECT_EQ(n, 64u);
			  return r;
		  },
		  COS_OK },
		{ "exported ECC session key id and bit length, the buffer too small",
		  cat(cat(cat(cat(hex("00000100"), Bytes(96, 0xC1)), hex("00000010")), Bytes(16, 0xC2)),
		      hex("0005")),
		  [](SkfKeyBench &b) {
			  const unsigned char key[64] = {};
			  uint32_t bits = 0;
			  uint16_t keyId = 0;
			  Bytes out(111);
			  size_t n = out.size();
			  const COSRet r = b.skf.eccExportSessionKey(b.h(), b.c(), 1, 2, 0x401, key, 64,
								     256, &bits, out.data(), &n,
								     &keyId);
			  EXPECT_EQ(bits, 256u);
			  EXPECT_EQ(keyId, 5);
			  // The reply holds 64 + 32 + 16 = 112 cipher bytes, one more than the 111-byte
			  // buffer; the bit length and key id are written anyway and n is left at 111.
			  EXPECT_EQ(n, 111u);
			  return r;
		  },
		  COS_BUFFER_TOO_SMALL },
		{ "a digest is the whole reply, whatever its algorithm's length", Bytes(32, 0xD5),
		  [](SkfKeyBench &b) {
			  const unsigned char data[3] = { 'a', 'b', 'c' };
			  Bytes out(40);
			  size_t n = out.size();
			  const COSRet r = b.skf.digest(b.h(), b.c(), 2, data, 3, out.data(), &n);
			  // The whole 32-byte reply is returned even though algorithm 2 has a block length of
			  // 20.
			  EXPECT_EQ(n, 32u);
			  return r;
		  },
		  COS_OK },
		{ "an empty application list into a length of 0",
		  {},
		  [](SkfKeyBench &b) {
			  unsigned char names[4] = { 0xFF };
			  size_t n = 0;
			  const COSRet r = b.skf.enumApplication(b.h(), b.c(), names, &n);
			  // An empty list needs one zero byte, so a length of 0 is too small; n stays 0 and
			  // the buffer is untouched.
			  EXPECT_EQ(n, 0u);
			  EXPECT_EQ(names[0], 0xFF);
			  return r;
		  },
		  COS_BUFFER_TOO_SMALL },
		{ "file information of 11 bytes", Bytes(11, 1),
		  fileInfoF,
		  COS_RECEIVE_DATA_INVALID },
		{ "file information of 13 bytes", Bytes(13, 1),
		  fileInfoF,
		  COS_RECEIVE_DATA_INVALID },
		{ "container information of 12 bytes: the last is ignored",
		  hex("01 00000002 00000003 04 05 06"),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_ContainerInfo info;
			  std::memset(&info, 0, sizeof(info));
			  const COSRet r = b.skf.getContainerInfo(
				  b.h(), b.c(), 1, reinterpret_cast<const unsigned char *>("C"), 1,
				  &info);
			  // Type 1, value1 4, value2 4, value3 1, value4 1 make 11 bytes; the 12th, 06, is
			  // dropped and value4 is 05.
			  const uint8_t value4 = info.value4;
			  EXPECT_EQ(value4, 5);
			  return r;
		  },
		  COS_OK },
		{ "public key that fits both forms is an ECC key", cat(hex("00000020"), Bytes(8, 1)),
		  [](SkfKeyBench &b) {
			  unsigned char form = 7;
			  uint32_t bits = 0;
			  size_t n = 0;
			  const COSRet r = b.skf.exportPublicKey(b.h(), b.c(), 1, 2, 1, &form,
								 &bits, nullptr, &n);
			  // 8 bytes fit both 2 x 32/8 for an ECC point and 32/8 plus a 4-byte exponent as in
			  // the RSA cases; the ECC form 1 is chosen.
			  EXPECT_EQ(form, 1);
			  EXPECT_EQ(bits, 32u);
			  EXPECT_EQ(n, 8u);
			  return r;
		  },
		  COS_OK },
		{ "session key id of 1 byte", hex("07"),
		  [](SkfKeyBench &b) {
			  const unsigned char key[16] = {};
			  uint16_t id = 0;
			  return b.skf.setSymmKey(b.h(), b.c(), 1, 2, 0x401, key, 16, &id);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "RSA key pair cut short", Bytes(579, 1),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_RSAPRIVATEKEYBLOB key;
			  std::memset(&key, 0xEE, sizeof(key));
			  const COSRet r = b.skf.genExtRSAKey(b.h(), b.c(), 1024, &key);
			  // 579 bytes is one short of the 580 a 1024-bit pair takes, and the record is left
			  // untouched.
			  EXPECT_EQ(key.bitLen, 0xEEEEEEEEu);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "device information cut short", Bytes(200, 1),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_DevInfo info;
			  return b.skf.getDevInfo(b.h(), b.c(), &info);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "random bytes fewer than asked", Bytes(8, 1),
		  [](SkfKeyBench &b) {
			  unsigned char out[16];
			  return b.skf.genRandom(b.h(), b.c(), out, sizeof(out));
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "external signature one byte short", Bytes(63, 1),
		  [](SkfKeyBench &b) {
			  const unsigned char key[32] = {}, data[32] = {};
			  size_t n = 0;
			  return b.skf.extECCSign(b.h(), b.c(), 256, key, 32, data, 32, nullptr, &n);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "external signature with more bytes than the signature",
		  cat(Bytes(64, 1), Bytes(6, 2)),
		  [](SkfKeyBench &b) {
			  const unsigned char key[32] = {}, data[32] = {};
			  Bytes signature(80);
			  size_t n = signature.size();
			  const COSRet r = b.skf.extECCSign(b.h(), b.c(), 256, key, 32, data, 32,
							    signature.data(), &n);
			  // Only the 64 signature bytes are taken from a 70-byte reply.
			  EXPECT_EQ(n, 64u);
			  EXPECT_EQ(Bytes(signature.begin(), signature.begin() + 64), Bytes(64, 1));
			  return r;
		  },
		  COS_OK },
		{ "agreed key id of 3 bytes", hex("123400"),
		  [](SkfKeyBench &b) {
			  const unsigned char key[64] = {}, id[16] = {};
			  uint16_t keyId = 0xBEEF;
			  const COSRet r = b.skf.generateKeyWithECC(b.h(), b.c(), 1, 2, 42, 256, key, 64,
								    256, key, 64, id, 16, &keyId);
			  // The key-id field is 4 bytes; with 3 the id keeps its prior value, while 12340009
			  // yields 9 from the low half.
			  EXPECT_EQ(keyId, 0xBEEF);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "agreed key id from the low half of its field", hex("12340009"),
		  [](SkfKeyBench &b) {
			  const unsigned char key[64] = {}, id[16] = {};
			  uint16_t keyId = 0;
			  const COSRet r = b.skf.generateKeyWithECC(b.h(), b.c(), 1, 2, 42, 256, key, 64,
								    256, key, 64, id, 16, &keyId);
			  EXPECT_EQ(keyId, 9);
			  return r;
		  },
		  COS_OK },
		{ "responder's key id from the low half of its field, on a length query",
		  cat(cat(hex("00000100"), Bytes(64, 0x7E)), hex("00010007")),
		  [](SkfKeyBench &b) {
			  const unsigned char key[64] = {}, id[16] = {};
			  uint32_t bits = 0;
			  uint16_t keyId = 0;
			  size_t n = 0;
			  const COSRet r = b.skf.generateAgreementDataAndKeyWithECC(
				  b.h(), b.c(), 1, 2, 0x401, 256, key, 64, 256, key, 64, id, 16, id, 16,
				  &bits, nullptr, &n, &keyId);
			  EXPECT_EQ(bits, 256u);
			  // 00010007 gives key id 7 from the low half of its field, and n reports the 64-byte
			  // temporary key.
			  EXPECT_EQ(keyId, 7);
			  EXPECT_EQ(n, 64u);
			  return r;
		  },
		  COS_OK },
		{ "responder's reply without its key id field",
		  cat(cat(hex("00000100"), Bytes(64, 0x7E)), hex("000100")),
		  [](SkfKeyBench &b) {
			  const unsigned char key[64] = {}, id[16] = {};
			  uint32_t bits = 0;
			  uint16_t keyId = 0xBEEF;
			  size_t n = 0;
			  const COSRet r = b.skf.generateAgreementDataAndKeyWithECC(
				  b.h(), b.c(), 1, 2, 0x401, 256, key, 64, 256, key, 64, id, 16, id, 16,
				  &bits, nullptr, &n, &keyId);
			  EXPECT_EQ(keyId, 0xBEEF);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "exported session key id, the buffer too small", cat(hex("1234"), Bytes(128, 3)),
		  [](SkfKeyBench &b) {
			  const unsigned char key[132] = {};
			  Bytes out(100);
			  size_t n = out.size();
			  uint16_t keyId = 0;
			  const COSRet r = b.skf.RSAExportSessionKey(b.h(), b.c(), 1, 2, 0x401, 1024, key,
								     132, out.data(), &n, &keyId);
			  // The 2-byte key id leads the reply; it is written even though the 128 bytes after
			  // it do not fit in 100, and n stays 100.
			  EXPECT_EQ(keyId, 0x1234);
			  EXPECT_EQ(n, 100u);
			  return r;
		  },
		  COS_BUFFER_TOO_SMALL },
		{ "exported session key id of 1 byte", hex("12"),
		  [](SkfKeyBench &b) {
			  const unsigned char key[132] = {};
			  size_t n = 0;
			  uint16_t keyId = 0xBEEF;
			  const COSRet r = b.skf.RSAExportSessionKey(b.h(), b.c(), 1, 2, 0x401, 1024, key,
								     132, nullptr, &n, &keyId);
			  // A 1-byte reply cannot hold the id, which keeps its prior value.
			  EXPECT_EQ(keyId, 0xBEEF);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
	};
	for (const ReplyCase &t : cases) {
		SCOPED_TRACE(t.name);
		SkfKeyBench bench;
		bench.answerNext(t.reply);
		EXPECT_EQ(t.call(bench), t.expected);
	}
}

TEST(SkfCommandLayer, RepliesAreTakenApart)
{
	SkfKeyBench bench;
	bench.answerNext(hex("0200000100 00000000 01 00"));
	_COSAPI_SKF_ContainerInfo info;
	const unsigned char name[] = "C";
	ASSERT_EQ(bench.skf.getContainerInfo(bench.h(), bench.c(), 1, name, 1, &info), COS_OK);
	/* The record is packed: its fields are read by value. */
	const uint8_t type = info.type, value3 = info.value3, value4 = info.value4;
	const uint32_t value1 = info.value1, value2 = info.value2;
	EXPECT_EQ(type, 2);
	EXPECT_EQ(value1, 256u);
	EXPECT_EQ(value2, 0u);
	EXPECT_EQ(value3, 1);
	EXPECT_EQ(value4, 0);

	/* Cipher reply: bit length, C1, hash, C2 length, C2 and the key id. */
	Bytes reply = hex("00000100");
	reply.insert(reply.end(), 64, 0xC1);
	reply.insert(reply.end(), 32, 0x4A);
	const Bytes c2 = hex("00000010");
	reply.insert(reply.end(), c2.begin(), c2.end());
	reply.insert(reply.end(), 16, 0xC2);
	reply.push_back(0x00);
	reply.push_back(0x05);
	bench.answerNext(reply);
	const unsigned char key[64] = {};
	uint32_t bits = 0;
	uint16_t keyId = 0;
	size_t length = 0;
	ASSERT_EQ(bench.skf.eccExportSessionKey(bench.h(), bench.c(), 1, 2, 0x401, key, 64, 256,
						&bits, nullptr, &length, &keyId),
		  COS_OK);
	EXPECT_EQ(bits, 256u);
	EXPECT_EQ(keyId, 5);
	// 112 is C1 64 + hash 32 + C2 16; the 4-byte C2 length field is not counted.
	EXPECT_EQ(length, 112u);

	/* Agreement: temporary key and agreement id 42. */
	Bytes agreement = hex("00000100");
	agreement.insert(agreement.end(), 64, 0x7E);
	const Bytes idBytes = hex("0000002A");
	agreement.insert(agreement.end(), idBytes.begin(), idBytes.end());
	bench.answerNext(agreement);
	uint32_t agreementId = 0;
	Bytes temp(64);
	length = temp.size();
	const unsigned char signer[16] = {};
	ASSERT_EQ(bench.skf.generateAgreementDataWithECC(bench.h(), bench.c(), 1, 2, 0x401, signer,
							 16, &bits, temp.data(), &length,
							 &agreementId),
		  COS_OK);
	EXPECT_EQ(agreementId, 42u);
	// The 64-byte temporary key is copied out after the bit length.
	EXPECT_EQ(temp, Bytes(64, 0x7E));

	/* Opening an application: a 32-bit value, two bytes, two 16-bit values. */
	bench.answerNext(hex("00000102 03 04 0506 0708"));
	_COSAPI_SKF_AppOpenInfo open;
	ASSERT_EQ(bench.skf.openApplication(bench.h(), bench.c(), name, 1, &open), COS_OK);
	// 4 bytes 00000102, two bytes 03 and 04, then 0506 and 0708, in that order.
	EXPECT_EQ(open.appId, 0x102u);
	EXPECT_EQ(open.value1, 3);
	EXPECT_EQ(open.value2, 4);
	EXPECT_EQ(open.value3, 0x0506);
	EXPECT_EQ(open.value4, 0x0708);

	/* File information: size, read rights, write rights. */
	bench.answerNext(hex("00001234 00000010 00000001"));
	_COSAPI_SKF_FileInfo file;
	ASSERT_EQ(bench.skf.getFileInfo(bench.h(), bench.c(), 1, name, 1, &file), COS_OK);
	EXPECT_EQ(file.fileSize, 0x1234u);
	EXPECT_EQ(file.readRights, 0x10u);
	EXPECT_EQ(file.writeRights, 0x01u);

	/* The device information record is the first 234 reply bytes as they came. */
	Bytes devInfo(240);
	for (size_t i = 0; i < devInfo.size(); ++i)
		devInfo[i] = static_cast<uint8_t>(i + 1);
	bench.answerNext(devInfo);
	_COSAPI_SKF_DevInfo record;
	std::memset(&record, 0, sizeof(record));
	ASSERT_EQ(bench.skf.getDevInfo(bench.h(), bench.c(), &record), COS_OK);
	// Only the first 234 of the 240 reply bytes are copied into the record.
	EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t *>(&record),
			reinterpret_cast<const uint8_t *>(&record) + 234),
		  Bytes(devInfo.begin(), devInfo.begin() + 234));

	/* An empty application list is one zero byte. */
	bench.answerNext({});
	Bytes names(4, 0xFF);
	length = names.size();
	ASSERT_EQ(bench.skf.enumApplication(bench.h(), bench.c(), names.data(), &length), COS_OK);
	// An empty reply becomes a list of one zero byte.
	EXPECT_EQ(length, 1u);
	EXPECT_EQ(names[0], 0);
}

/* A 1,024-bit key pair fills the first 128 bytes of the modulus and private
 * exponent fields, the exponent and the first 64 bytes of the five CRT
 * fields; every other byte of the record stays. */
TEST(SkfCommandLayer, GeneratedRsaKeyPairFillsItsRecord)
{
	// Fields of 128 + 4 + 128 + 5 x 64 = 580 bytes go to offsets 8, 264, 268, 524, 652, 780, 908
	// and 1036. So the modulus and private-exponent fields are 256 bytes wide and each CRT field
	// 128, and the rest keeps its 0xEE fill.
	SkfKeyBench bench;
	Bytes reply;
	const struct {
		uint8_t fill;
		size_t length;
		size_t offset;
	} parts[] = {
		{ 0xA1, 128, 8 },  { 0xE1, 4, 264 },	{ 0xD1, 128, 268 }, { 0x11, 64, 524 },
		{ 0x22, 64, 652 }, { 0x33, 64, 780 }, { 0x44, 64, 908 },  { 0x55, 64, 1036 },
	};
	for (const auto &p : parts)
		reply.insert(reply.end(), p.length, p.fill);
	ASSERT_EQ(reply.size(), 580u);
	bench.answerNext(reply);
	_COSAPI_SKF_RSAPRIVATEKEYBLOB key;
	std::memset(&key, 0xEE, sizeof(key));
	ASSERT_EQ(bench.skf.genExtRSAKey(bench.h(), bench.c(), 1024, &key), COS_OK);
	// The first 8 bytes are set by the layer itself: the algorithm id and the 1024-bit length.
	EXPECT_EQ(key.algId, 0x00010000u);
	EXPECT_EQ(key.bitLen, 1024u);
	Bytes expected(sizeof(key), 0xEE);
	for (const auto &p : parts)
		std::memset(expected.data() + p.offset, p.fill, p.length);
	const auto *raw = reinterpret_cast<const uint8_t *>(&key);
	EXPECT_EQ(Bytes(raw + 8, raw + sizeof(key)), Bytes(expected.begin() + 8, expected.end()));
}

/* ---- refused before anything is sent ---- */

struct RefusalCase {
	const char *name;
	std::function<COSRet(SkfKeyBench &)> call;
	COSRet expected;
};

TEST(SkfCommandLayer, RefusedBeforeSending)
{
	// 70000 bytes is over the 65535 a length field can state; 17 bytes is one over the 16-byte PIN
	// block.
	static const Bytes big(70000, 0x42);
	static const Bytes pin17(17, '1');
	const std::vector<RefusalCase> cases = {
		{ "PIN over its block",
		  [](SkfKeyBench &b) {
			  // Every case here must return its code with no APDU sent.
			  return b.skf.verifyPin(b.h(), b.c(), 1, 1, pin17.data(), pin17.size());
		  },
		  COS_DATA_LEN_ERROR },
		{ "new PIN over its block",
		  [](SkfKeyBench &b) {
			  return b.skf.changePin(b.h(), b.c(), 1, 1, pin17.data(), 6, pin17.data(),
						 pin17.size());
		  },
		  COS_DATA_LEN_ERROR },
		{ "PIN type 2",
		  [](SkfKeyBench &b) {
			  return b.skf.verifyPin(b.h(), b.c(), 2, 1, pin17.data(), 6);
		  },
		  COS_ARGUMENTBAD },
		{ "PIN change with PIN type 2",
		  [](SkfKeyBench &b) {
			  return b.skf.changePin(b.h(), b.c(), 2, 1, pin17.data(), 6, pin17.data(), 6);
		  },
		  COS_ARGUMENTBAD },
		{ "PIN information with PIN type 2",
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_PinInfo info;
			  return b.skf.getPinInfo(b.h(), b.c(), 2, 1, &info);
		  },
		  COS_ARGUMENTBAD },
		{ "device authentication without an algorithm family",
		  [](SkfKeyBench &b) { return b.skf.devAuth(b.h(), b.c(), 0x801, pin17.data(), 16); },
		  COS_ARGUMENTBAD },
		{ "file deletion with an empty name",
		  [](SkfKeyBench &b) { return b.skf.deleteFile(b.h(), b.c(), 1, pin17.data(), 0); },
		  COS_ARGUMENTBAD },
		{ "write of no data",
		  [](SkfKeyBench &b) {
			  return b.skf.writeFile(b.h(), b.c(), 1, 0,
						 reinterpret_cast<const unsigned char *>("F"), 1,
						 pin17.data(), 0);
		  },
		  COS_ARGUMENTBAD },
		{ "read of 0 bytes",
		  [](SkfKeyBench &b) {
			  Bytes out(16);
			  size_t n = out.size();
			  // A read of 0 bytes succeeds without sending anything.
			  return b.skf.readFile(b.h(), b.c(), 1, 0, 0,
						reinterpret_cast<const unsigned char *>("F"), 1,
						out.data(), &n);
		  },
		  COS_OK },
		{ "read length query with a length below the size",
		  [](SkfKeyBench &b) {
			  size_t n = 4999;
			  const COSRet r = b.skf.readFile(
				  b.h(), b.c(), 1, 0, 5000,
				  reinterpret_cast<const unsigned char *>("F"), 1, nullptr, &n);
			  // A length query whose length is below the 5000 asked is refused and n stays 4999.
			  EXPECT_EQ(n, 4999u);
			  return r;
		  },
		  COS_BUFFER_TOO_SMALL },
		{ "digest with a cipher identifier",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.digest(b.h(), b.c(), 0x401, pin17.data(), 16, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "final digest with a cipher identifier",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.digestFinal(b.h(), b.c(), 0x401, nullptr, 0, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "digest update without input",
		  [](SkfKeyBench &b) { return b.skf.digestUpdate(b.h(), b.c(), nullptr, 0); },
		  COS_ARGUMENTBAD },
		{ "RSA key pair of 0 bits",
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_RSAPRIVATEKEYBLOB key;
			  return b.skf.genExtRSAKey(b.h(), b.c(), 0, &key);
		  },
		  COS_ARGUMENTBAD },
		{ "ECC signature with sign type 1 and no id",
		  [](SkfKeyBench &b) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  return b.skf.eccSignData(b.h(), b.c(), 1, 2, 1, nullptr, 0, big.data(), 32,
						   &bits, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "RSA key-pair import with a wrapped-key length of 0",
		  [](SkfKeyBench &b) {
			  return b.skf.importRSAKeyPair(b.h(), b.c(), 1, 2, 0x401, big.data(), 0, 1024,
							big.data(), 32);
		  },
		  COS_ARGUMENTBAD },
		{ "RSA key-pair import with an encrypted length of 0",
		  [](SkfKeyBench &b) {
			  return b.skf.importRSAKeyPair(b.h(), b.c(), 1, 2, 0x401, big.data(), 128,
							1024, big.data(), 0);
		  },
		  COS_ARGUMENTBAD },
		{ "RSA container key pair of 0 bits",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.genRSAKeyPair(b.h(), b.c(), 1, 2, 0, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "encryption Init with an IV length and no IV",
		  [](SkfKeyBench &b) {
			  return b.skf.encryptInit(b.h(), b.c(), 1, 2, 3, 0x402, nullptr, 16, 1, 0);
		  },
		  COS_ARGUMENTBAD },
		{ "decryption Init with an IV length and no IV",
		  [](SkfKeyBench &b) {
			  return b.skf.decryptInit(b.h(), b.c(), 1, 2, 3, 0x402, nullptr, 16, 1, 0);
		  },
		  COS_ARGUMENTBAD },
		{ "label of 33 bytes",
		  [](SkfKeyBench &b) { return b.skf.setLabel(b.h(), b.c(), big.data(), 33); },
		  COS_DATA_LEN_ERROR },
		{ "read beyond the 64 KiB the offsets address",
		  [](SkfKeyBench &b) {
			  Bytes out(10000);
			  size_t n = out.size();
			  // 60000 + 10000 = 70000 is past the 65536 bytes a 16-bit offset reaches; the write
			  // below, 65000 + 1000, is refused the same way.
			  return b.skf.readFile(b.h(), b.c(), 1, 60000, 10000,
						reinterpret_cast<const unsigned char *>("F"), 1,
						out.data(), &n);
		  },
		  COS_DATA_LEN_ERROR },
		{ "write beyond the 64 KiB the offsets address",
		  [](SkfKeyBench &b) {
			  return b.skf.writeFile(b.h(), b.c(), 1, 65000,
						 reinterpret_cast<const unsigned char *>("F"), 1,
						 big.data(), 1000);
		  },
		  COS_DATA_LEN_ERROR },
		{ "file name leaving no room for data",
		  [](SkfKeyBench &b) {
			  // 8 fixed bytes + a 4086-byte name already reach the 4094-byte chunk limit.
			  return b.skf.writeFile(b.h(), b.c(), 1, 0, big.data(), 4086, big.data(),
						 10);
		  },
		  COS_DATA_LEN_ERROR },
		{ "ECC cipher block shorter than its header",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  // 95 bytes is one short of C1 64 + hash 32.
			  return b.skf.extECCDecrypt(b.h(), b.c(), 256, big.data(), 32, big.data(),
						     95, nullptr, &n);
		  },
		  COS_DATA_LEN_ERROR },
		{ "wrapped session key shorter than its header",
		  [](SkfKeyBench &b) {
			  uint16_t id = 0;
			  return b.skf.importSessionKey(b.h(), b.c(), 1, 2, 0x401, 1, 256,
							big.data(), 95, &id);
		  },
		  COS_DATA_LEN_ERROR },
		{ "RSA key over 2,048 bits",
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_RSAPRIVATEKEYBLOB key;
			  return b.skf.genExtRSAKey(b.h(), b.c(), 4096, &key);
		  },
		  COS_DATA_LEN_ERROR },
		{ "RSA record over 2,048 bits",
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_RSAPRIVATEKEYBLOB key;
			  std::memset(&key, 0, sizeof(key));
			  key.bitLen = 4096;
			  size_t n = 0;
			  return b.skf.extRSAPriKeyOperation(b.h(), b.c(), &key, big.data(), 16,
							     nullptr, &n);
		  },
		  COS_DATA_LEN_ERROR },
		{ "data over 65,535 bytes",
		  [](SkfKeyBench &b) {
			  return b.skf.digestUpdate(b.h(), b.c(), big.data(), big.size());
		  },
		  COS_DATA_LEN_ERROR },
		{ "certificate over 65,535 bytes",
		  [](SkfKeyBench &b) {
			  return b.skf.importCertificate(b.h(), b.c(), 1, 2, 1, big.data(),
							 big.size());
		  },
		  COS_DATA_LEN_ERROR },
		{ "container name of 65 bytes",
		  [](SkfKeyBench &b) {
			  uint16_t id = 0;
			  // 65 is one over the 64-byte name the wire case sends.
			  return b.skf.createContainer(b.h(), b.c(), 1, big.data(), 65, &id);
		  },
		  COS_ARGUMENTBAD },
		{ "signature of the wrong length",
		  [](SkfKeyBench &b) {
			  // A 1024-bit key needs a 128-byte signature; 127 is refused.
			  return b.skf.RSAVerify(b.h(), b.c(), 0, 4, 1024, big.data(), 132,
						 big.data(), 32, big.data(), 127);
		  },
		  COS_ARGUMENTBAD },
		{ "hash identifier 3",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.RSASignData(b.h(), b.c(), 1, 2, 0, 3, big.data(), 32,
						   nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "sign type 3",
		  [](SkfKeyBench &b) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  return b.skf.eccSignData(b.h(), b.c(), 1, 2, 3, nullptr, 0, big.data(),
						   32, &bits, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "device-key change with CBC and no IV",
		  [](SkfKeyBench &b) {
			  return b.skf.changeDevAuthKey(b.h(), b.c(), 0x402, big.data(), 16,
							big.data(), 16);
		  },
		  COS_ARGUMENTBAD },
		{ "device-key change with SM1",
		  [](SkfKeyBench &b) {
			  // SM1 has no host-side cipher, so it is refused as not supported instead of as a bad
			  // argument.
			  return b.skf.changeDevAuthKey(b.h(), b.c(), 0x101, big.data(), 16,
							big.data(), 16);
		  },
		  COS_NOT_SUPPORTED },
		{ "IV length without an IV",
		  [](SkfKeyBench &b) {
			  return b.skf.macInit(b.h(), b.c(), 1, 2, 3, 0x402, nullptr, 16, 0, 0);
		  },
		  COS_ARGUMENTBAD },
		{ "plain device-key change without data",
		  [](SkfKeyBench &b) { return b.skf.changeDevAuthKey_Plain(b.h(), b.c(), nullptr, 16); },
		  COS_ARGUMENTBAD },
		{ "device-key change without a new key",
		  [](SkfKeyBench &b) {
			  return b.skf.changeDevAuthKey(b.h(), b.c(), 0x401, big.data(), 16, nullptr,
							16);
		  },
		  COS_ARGUMENTBAD },
		{ "application deletion with an empty name",
		  [](SkfKeyBench &b) {
			  return b.skf.deleteApplication(b.h(), b.c(), big.data(), 0);
		  },
		  COS_ARGUMENTBAD },
		{ "file deletion without a name",
		  [](SkfKeyBench &b) { return b.skf.deleteFile(b.h(), b.c(), 1, nullptr, 2); },
		  COS_ARGUMENTBAD },
		{ "file list without a length",
		  [](SkfKeyBench &b) {
			  unsigned char names[8];
			  return b.skf.enumFiles(b.h(), b.c(), 1, names, nullptr);
		  },
		  COS_ARGUMENTBAD },
		{ "container opening without an id",
		  [](SkfKeyBench &b) {
			  return b.skf.openContainer(b.h(), b.c(), 1, big.data(), 4, nullptr);
		  },
		  COS_ARGUMENTBAD },
		{ "container deletion with an empty name",
		  [](SkfKeyBench &b) {
			  return b.skf.deleteContainer(b.h(), b.c(), 1, big.data(), 0);
		  },
		  COS_ARGUMENTBAD },
		{ "key-pair import without a public key",
		  [](SkfKeyBench &b) {
			  return b.skf.importECCKeyPair(b.h(), b.c(), 1, 2, 1, 0x401, 256, big.data(),
							112, 256, nullptr, 64, big.data(), 32);
		  },
		  COS_ARGUMENTBAD },
		{ "key-pair import with a wrapped key shorter than its header",
		  [](SkfKeyBench &b) {
			  return b.skf.importECCKeyPair(b.h(), b.c(), 1, 2, 1, 0x401, 256, big.data(),
							95, 256, big.data(), 64, big.data(), 32);
		  },
		  COS_DATA_LEN_ERROR },
		{ "external signature without data",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.extECCSign(b.h(), b.c(), 256, big.data(), 32, nullptr, 32,
						  nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "ECC session-key export without a bit-length output",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.eccExportSessionKeyEx(b.h(), b.c(), 1, 2, 3, 256, big.data(), 64,
							     nullptr, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "responder's agreement without the initiator's id",
		  [](SkfKeyBench &b) {
			  uint32_t bits = 0;
			  uint16_t id = 0;
			  size_t n = 0;
			  return b.skf.generateAgreementDataAndKeyWithECC(
				  b.h(), b.c(), 1, 2, 0x401, 256, big.data(), 64, 256, big.data(), 64,
				  big.data(), 16, nullptr, 16, &bits, nullptr, &n, &id);
		  },
		  COS_ARGUMENTBAD },
		{ "initiator's key without a key id output",
		  [](SkfKeyBench &b) {
			  return b.skf.generateKeyWithECC(b.h(), b.c(), 1, 2, 42, 256, big.data(), 64,
							  256, big.data(), 64, big.data(), 16, nullptr);
		  },
		  COS_ARGUMENTBAD },
		{ "cipher update without input",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.encryptUpdate(b.h(), b.c(), 1, 2, 3, nullptr, 0, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "decipher update without input",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.decryptUpdate(b.h(), b.c(), 1, 2, 3, nullptr, 0, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "cipher final without an output length",
		  [](SkfKeyBench &b) {
			  return b.skf.encryptFinal(b.h(), b.c(), 1, 2, 3, nullptr, 0, nullptr, nullptr);
		  },
		  COS_ARGUMENTBAD },
		{ "decipher final without an output length",
		  [](SkfKeyBench &b) {
			  return b.skf.decryptFinal(b.h(), b.c(), 1, 2, 3, big.data(), 16, nullptr,
						    nullptr);
		  },
		  COS_ARGUMENTBAD },
		{ "MAC without input",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.mac(b.h(), b.c(), 1, 2, 3, nullptr, 0, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "RSA key-pair import with a key-pair parameter of 0",
		  [](SkfKeyBench &b) {
			  return b.skf.importRSAKeyPair(b.h(), b.c(), 1, 2, 0x401, big.data(), 128, 0,
							big.data(), 32);
		  },
		  COS_ARGUMENTBAD },
		{ "RSA session-key export without a key id output",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.RSAExportSessionKey(b.h(), b.c(), 1, 2, 0x401, 1024, big.data(),
							   132, nullptr, &n, nullptr);
		  },
		  COS_ARGUMENTBAD },
		{ "RSA export of a session key without a public key",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.RSAExportSessionKeyEx(b.h(), b.c(), 1, 2, 3, 1024, nullptr, 132,
							     nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "raw RSA public operation without input",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.extRSAPubKeyOperation(b.h(), b.c(), 1024, big.data(), 132,
							     nullptr, 16, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "read of a null output only reports the size",
		  [](SkfKeyBench &b) {
			  // When n already equals the file size, a null output returns COS_OK with n
			  // unchanged.
			  size_t n = 5000;
			  const COSRet r = b.skf.readFile(
				  b.h(), b.c(), 1, 0, 5000,
				  reinterpret_cast<const unsigned char *>("F"), 1, nullptr, &n);
			  EXPECT_EQ(n, 5000u);
			  return r;
		  },
		  COS_OK },
	};
	for (const RefusalCase &t : cases) {
		SCOPED_TRACE(t.name);
		SkfKeyBench bench;
		EXPECT_EQ(t.call(bench), t.expected);
		// Zero APDUs proves each refusal happened before anything went to the key.
		EXPECT_EQ(bench.sent(), 0u);
	}
}

TEST(SkfCommandLayer, NoTransportSendsNothing)
{
	// With a null transport every device command returns COS_BASEAPI_INVALID, for both classes.
	SKFAPI_SKFUKey usb(nullptr);
	SKFAPI_SKFSerial serial(nullptr);
	for (SKFAPI *skf : { static_cast<SKFAPI *>(&usb), static_cast<SKFAPI *>(&serial) }) {
		unsigned char out[8];
		EXPECT_EQ(skf->genRandom(nullptr, nullptr, out, 8), COS_BASEAPI_INVALID);
		EXPECT_EQ(skf->clearSecureState(nullptr, nullptr, 1), COS_BASEAPI_INVALID);
		size_t n = 0;
		EXPECT_EQ(skf->sendCommand(nullptr, nullptr, out, 1, nullptr, &n),
			  COS_BASEAPI_INVALID);
		/* The checks and the host cipher need no key. */
		EXPECT_EQ(skf->checkPinType(1), COS_OK);
		EXPECT_EQ(skf->checkSignType(0), COS_ARGUMENTBAD);
		EXPECT_EQ(skf->checkHashAlg(3), COS_ARGUMENTBAD);
		EXPECT_EQ(skf->getAlgKeyLen(0x408, &n), COS_OK);
		EXPECT_EQ(n, 16u);
		EXPECT_EQ(skf->getAlgBlockLen(2, &n), COS_OK);
		EXPECT_EQ(n, 20u);
		// With a null output this is a length query, and host-side encryption needs no transport.
		EXPECT_EQ(skf->encryptCmd(nullptr, nullptr, 0x401, kKey.data(), 16, nullptr, 0, out,
					  8, nullptr, &n, false),
			  COS_OK);
	}
}

/* The serial key's commands travel under its transport's channel once that
 * is armed. */
TEST(SkfCommandLayer, SerialKeyUsesTheArmedChannel)
{
	cosapi::test::FakeClock clock;
	cosapi::sim::FpModuleSim sim(cosapi::sim::FpModuleSim::Link::Serial);
	cosapi::sim::SkfKeyModel model;
	cosapi::sim::SkfApduServer server(model);
	cosapi::sim::SkfModuleFrontEnd frontEnd(sim, server);
	cosapi::sim::FpSimDevice device(sim);
	ASSERT_NE(device.handle(), nullptr);
	BaseAPIEx_SerialFPModule adapter;
	SKFAPI_SKFSerial skf(&adapter);
	_cosDeviceContext context;
	std::memset(&context, 0, sizeof(context));
	const Bytes key = hex("0123456789ABCDEFFEDCBA9876543210");
	const Bytes iv = hex("000102030405060708090A0B0C0D0E0F");
	// The simulator is given the same key and IV before the adapter arms its channel, so it can
	// read the encrypted request.
	sim.setChannelKey(key, iv);
	adapter.getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, key.data(),
						  key.size(), iv.data(), iv.size());
	// Commands use the channel parameters only once they are set as active.
	adapter.setActiveCryptParam(&adapter.getChannelCryptParam());
	unsigned char random[8];
	ASSERT_EQ(skf.genRandom(device.handle(), &context, random, sizeof(random)), COS_OK);
	const auto requests = sim.requests();
	ASSERT_EQ(requests.size(), 1u);
	// The one module request genRandom makes must arrive encrypted.
	EXPECT_TRUE(requests[0].encrypted);
}

/* The HID key's framing record sets no time-out of its own: a call whose
 * context has none reaches the device without one. */
TEST(SkfCommandLayer, HidKeyAddsNoTimeOut)
{
	// Forwards each command to the HID key unchanged, counting every call and those whose context
	// asks for a time-out.
	class Probe : public cosapi::sim::FpSimEndpoint
	{
	public:
		explicit Probe(cosapi::sim::FpSimEndpoint &inner) : inner_(inner) {}
		DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
				    uint8_t *out, size_t *outLength) override
		{
			if (ctx->hasTimeout)
				++timed;
			++calls;
			return inner_.sendCmd(ctx, in, inLength, out, outLength);
		}
		size_t calls = 0;
		size_t timed = 0;

	private:
		cosapi::sim::FpSimEndpoint &inner_;
	};
	cosapi::test::FakeClock clock;
	cosapi::sim::SkfHidKey key;
	Probe probe(key.hid);
	cosapi::sim::FpSimDevice device(probe);
	ASSERT_NE(device.handle(), nullptr);
	BaseAPIEx_HIDKey adapter;
	SKFAPI_SKFKey skf(&adapter);
	_cosDeviceContext context;
	// A zeroed context sets no time-out of its own.
	std::memset(&context, 0, sizeof(context));
	unsigned char random[8];
	ASSERT_EQ(skf.genRandom(device.handle(), &context, random, sizeof(random)), COS_OK);
	EXPECT_GT(probe.calls, 0u);
	EXPECT_EQ(probe.timed, 0u);
}

TEST(SkfCommandLayer, RawPassThrough)
{
	SkfKeyBench bench;
	const Bytes challenge = hex("80500000000008");
	size_t length = 0;
	ASSERT_EQ(bench.skf.sendCommand(bench.h(), bench.c(), challenge.data(), challenge.size(),
					nullptr, &length),
		  COS_OK);
	// With a null reply buffer the needed length is 10: the 8 random bytes and the 2-byte status
	// word.
	EXPECT_EQ(length, 10u) << "eight random bytes and the status word";
	EXPECT_EQ(bench.sent(), 1u);
	Bytes reply(9);
	length = reply.size();
	EXPECT_EQ(bench.skf.sendCommand(bench.h(), bench.c(), challenge.data(), challenge.size(),
					reply.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	// A 9-byte buffer is refused and its length is left at 9.
	EXPECT_EQ(length, 9u);
}

} /* namespace */
