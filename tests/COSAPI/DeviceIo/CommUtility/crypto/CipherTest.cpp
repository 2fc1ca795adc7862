/* Block ciphers and the retail MAC against published vectors: FIPS-197
 * appendix C, SP 800-38A F.2, GB/T 32907, FIPS 81, SP 800-67 and the
 * ISO/IEC 9797-1 algorithm 3 example also used by other libraries. */
#include <gtest/gtest.h>

#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;

namespace {

using EcbFn = CommUtilRet (*)(const unsigned char *, const unsigned char *, size_t,
			      unsigned char *, size_t *, int, int);
using IvFn = CommUtilRet (*)(const unsigned char *, const unsigned char *,
			     const unsigned char *, size_t, unsigned char *, size_t *, int, int);

// One known-answer row: exactly one of ecb or withIv is set, iv is null for ECB rows, and every
// value is a hex string converted when the row runs.
struct Vector {
	const char *name;
	EcbFn ecb;
	IvFn withIv;
	const char *key;
	const char *iv;
	const char *plain;
	const char *cipher;
};

/* Runs one direction with padding off; out has one spare block of room. */
Bytes run(const Vector &v, const Bytes &in, int encrypt, CommUtilRet *ret)
{
	// For ECB rows the IV stays empty and is never passed.
	Bytes key = fromHex(v.key);
	Bytes iv = v.iv ? fromHex(v.iv) : Bytes();
	// One spare block of room and a fill byte; only the first outLen bytes are kept after the
	// call.
	Bytes out(in.size() + 16, 0xEE);
	// The tests expect these calls to succeed with outLen starting at 0, so its starting value is
	// not treated as a capacity here.
	size_t outLen = 0;
	*ret = v.ecb ? v.ecb(key.data(), in.data(), in.size(), out.data(), &outLen, 0, encrypt)
		     : v.withIv(key.data(), iv.data(), in.data(), in.size(), out.data(), &outLen,
				0, encrypt);
	// Trimming to the reported length makes a short or long output show up as a hex mismatch.
	out.resize(outLen);
	return out;
}

const char kSp80038aPlain[] =
	"6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
	"30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
// Read through fromHex, so this gives 32 bytes (eight 0xAA, eight 0xBB and so on), not ASCII
// letters.
const char kSm4Plain[] = "AAAAAAAABBBBBBBBCCCCCCCCDDDDDDDDEEEEEEEEFFFFFFFFAAAAAAAABBBBBBBB";
// Serves as the key and also as the plaintext of the single-block SM4 row.
const char kSm4Key[] = "0123456789ABCDEFFEDCBA9876543210";
// IV whose bytes count from 0 to 15; the SM4 rows write the same value inline in upper case.
const char kSeqIv[] = "000102030405060708090a0b0c0d0e0f";
/* "Now is the time for all " */
const char kFips81Plain[] = "4e6f77206973207468652074696d6520666f7220616c6c20";

// Two-block CBC rows check that chaining carries on from the first block into the second.
const Vector kVectors[] = {
	{"AES-128 FIPS-197 C.1", CommUtil_aes128_ecb, nullptr, "000102030405060708090a0b0c0d0e0f",
	 nullptr, "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
	{"AES-256 FIPS-197 C.3", CommUtil_aes256_ecb, nullptr,
	 "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", nullptr,
	 "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
	{"AES-128-CBC SP 800-38A F.2.1", nullptr, CommUtil_aes128_cbc,
	 "2b7e151628aed2a6abf7158809cf4f3c", kSeqIv, kSp80038aPlain,
	 "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
	 "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
	{"AES-256-CBC SP 800-38A F.2.5", nullptr, CommUtil_aes256_cbc,
	 "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", kSeqIv,
	 kSp80038aPlain,
	 "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
	 "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
	{"SM4 GB/T 32907 example", CommUtil_sm4_ecb, nullptr, kSm4Key, nullptr, kSm4Key,
	 "681edf34d206965e86b3e94f536e4246"},
	/* ECB: two equal blocks give the example's block twice. */
	{"SM4-ECB two equal blocks", CommUtil_sm4_ecb, nullptr, kSm4Key, nullptr,
	 "0123456789ABCDEFFEDCBA98765432100123456789ABCDEFFEDCBA9876543210",
	 "681edf34d206965e86b3e94f536e4246681edf34d206965e86b3e94f536e4246"},
	{"SM4-CBC", nullptr, CommUtil_sm4_cbc, kSm4Key, "000102030405060708090A0B0C0D0E0F",
	 kSm4Plain, "78ebb11cc40b0a48312aaeb2040244cb4cb7016951909226979b0d15dc6a8f6d"},
	{"SM4-CFB128", nullptr, CommUtil_sm4_cfb, kSm4Key, "000102030405060708090A0B0C0D0E0F",
	 kSm4Plain, "ac3236cb861dd316e6413b4e3c7524b769d4c54ed433b9a0346009beb37b2b3f"},
	{"SM4-OFB", nullptr, CommUtil_sm4_ofb, kSm4Key, "000102030405060708090A0B0C0D0E0F",
	 kSm4Plain, "ac3236cb861dd316e6413b4e3c7524b71d01aca2487ca582cbf5463e6698539b"},
	{"DES-ECB FIPS 81", CommUtil_des_ecb, nullptr, "0123456789abcdef", nullptr, kFips81Plain,
	 "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"},
	{"DES-CBC FIPS 81", nullptr, CommUtil_des_cbc, "0123456789abcdef", "1234567890abcdef",
	 kFips81Plain, "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
	{"3DES-ECB SP 800-67", CommUtil_3des_ede3_ecb, nullptr,
	 "0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123", nullptr,
	 "54686520717566636b2062726f776e20666f78206a756d70",
	 "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"},
	/* With K1 = K2 = K3, EDE collapses to single DES: the FIPS 81 CBC result. */
	{"3DES-CBC with equal keys", nullptr, CommUtil_3des_ede3_cbc,
	 "0123456789abcdef0123456789abcdef0123456789abcdef", "1234567890abcdef", kFips81Plain,
	 "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
};

} /* namespace */

// Encrypts the plain text, then decrypts the cipher text, with padding off both ways, so every
// input is whole blocks.
TEST(CryptoCipher, PublishedVectorsEncryptAndDecrypt)
{
	for (const Vector &v : kVectors) {
		SCOPED_TRACE(v.name);
		CommUtilRet ret = 0;
		Bytes c = run(v, fromHex(v.plain), 1, &ret);
		ASSERT_EQ(ret, COMMUTIL_OK);
		// Both sides go through toHex, so a mismatch prints as readable hex.
		EXPECT_EQ(toHex(c), toHex(fromHex(v.cipher)));
		Bytes p = run(v, fromHex(v.cipher), 0, &ret);
		ASSERT_EQ(ret, COMMUTIL_OK);
		EXPECT_EQ(toHex(p), toHex(fromHex(v.plain)));
	}
}

// With padding on, a full 16-byte block grows to 32 because a whole padding block is added, and
// decrypting those 32 bytes gives back the 16.
TEST(CryptoCipher, PaddingRulesOfSm4Cbc)
{
	Bytes key = fromHex(kSm4Key), iv = fromHex(kSeqIv);
	Bytes plain(16, 0x5A), out(32 + 16);
	size_t len = 0;

	ASSERT_EQ(CommUtil_sm4_cbc(key.data(), iv.data(), plain.data(), 16, out.data(), &len, 1, 1),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 32u);
	Bytes back(48);
	size_t backLen = 0;
	ASSERT_EQ(CommUtil_sm4_cbc(key.data(), iv.data(), out.data(), 32, back.data(), &backLen, 1,
				   0),
		  COMMUTIL_OK);
	ASSERT_EQ(backLen, 16u);
	EXPECT_EQ(Bytes(back.begin(), back.begin() + 16), plain);

	ASSERT_EQ(CommUtil_sm4_cbc(key.data(), iv.data(), plain.data(), 16, out.data(), &len, 0, 1),
		  COMMUTIL_OK);
	// With padding off the same block stays 16 bytes.
	EXPECT_EQ(len, 16u);
	/* Any non-zero flag pads. */
	ASSERT_EQ(CommUtil_sm4_cbc(key.data(), iv.data(), plain.data(), 16, out.data(), &len, 2, 1),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 32u);

	// Fifteen bytes with padding off cannot form a block, so the call fails at finalization.
	EXPECT_EQ(CommUtil_sm4_cbc(key.data(), iv.data(), plain.data(), 15, out.data(), &len, 0, 0),
		  COMMUTIL_CRYPTO_FINAL_FAIL);
}

TEST(CryptoCipher, PkcsPaddingAddsWholeBlockAndRoundTrips)
{
	struct Case {
		const char *name;
		IvFn fn;
		size_t keyLen;
		size_t block;
	} cases[] = {
		{"aes128", CommUtil_aes128_cbc, 16, 16}, {"aes256", CommUtil_aes256_cbc, 32, 16},
		{"sm4", CommUtil_sm4_cbc, 16, 16},       {"3des", CommUtil_3des_ede3_cbc, 24, 8},
		{"des", CommUtil_des_cbc, 8, 8},
	};
	// One 32-byte key serves every cipher; the helpers take no key length, so each uses only the
	// bytes its cipher needs.
	Bytes key(32), iv(16, 0x42);
	for (size_t i = 0; i < key.size(); ++i)
		key[i] = static_cast<unsigned char>(i * 37 + 1);
	for (const Case &c : cases) {
		// The lengths cover 1 byte, a nearly full block, an exact block that needs a whole padding
		// block, and a multi-block input with a tail.
		for (size_t n : {size_t(1), c.block - 1, c.block, 3 * c.block + 5}) {
			SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(n));
			Bytes plain(n);
			for (size_t i = 0; i < n; ++i)
				plain[i] = static_cast<unsigned char>(i);
			/* Exactly the documented room: input plus one block. */
			Bytes out(n + c.block);
			size_t len = 0;
			ASSERT_EQ(c.fn(key.data(), iv.data(), plain.data(), n, out.data(), &len, 1, 1),
				  COMMUTIL_OK);
			// Padding always adds between 1 and block bytes: with block 16, n = 15 gives 16 and n
			// = 16 gives 32; with block 8, n = 29 gives (3 + 1) * 8 = 32.
			EXPECT_EQ(len, (n / c.block + 1) * c.block);
			// Decryption is given one block more than its input.
			Bytes back(len + c.block);
			size_t backLen = 0;
			ASSERT_EQ(c.fn(key.data(), iv.data(), out.data(), len, back.data(), &backLen, 1,
				       0),
				  COMMUTIL_OK);
			back.resize(backLen);
			EXPECT_EQ(back, plain);
		}
	}
}

/* Last blocks whose PKCS#7 padding is wrong, made with padding off and
 * then decrypted with padding on: refused, never handed back. */
TEST(CryptoCipher, BadPaddingIsRefused)
{
	// Each row plants tail bytes at the end of a 32-byte plaintext, encrypts it with padding off,
	// then decrypts with padding on; want is the expected code and plainLen the length kept when
	// the padding is accepted.
	struct Case {
		const char *name;
		IvFn fn;
		size_t keyLen;
		size_t block;
		std::vector<int> tail; /* the last bytes of the last plain block */
		CommUtilRet want;
		size_t plainLen;
	} cases[] = {
		{"sm4 pad 0", CommUtil_sm4_cbc, 16, 16, {0}, COMMUTIL_CRYPTO_FINAL_FAIL, 0},
		{"sm4 pad 17", CommUtil_sm4_cbc, 16, 16, {17}, COMMUTIL_CRYPTO_FINAL_FAIL, 0},
		{"sm4 pad bytes differ", CommUtil_sm4_cbc, 16, 16, {2, 3, 3},
		 COMMUTIL_CRYPTO_FINAL_FAIL, 0},
		{"sm4 pad 3", CommUtil_sm4_cbc, 16, 16, {3, 3, 3}, COMMUTIL_OK, 29},
		{"sm4 whole padding block", CommUtil_sm4_cbc, 16, 16, std::vector<int>(16, 16),
		 COMMUTIL_OK, 16},
		{"3des pad 9", CommUtil_3des_ede3_cbc, 24, 8, {9}, COMMUTIL_CRYPTO_FINAL_FAIL, 0},
		{"3des pad 8", CommUtil_3des_ede3_cbc, 24, 8, std::vector<int>(8, 8), COMMUTIL_OK,
		 24},
	};
	Bytes key(32, 0x11), iv(16, 0x22);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// 32 bytes is two SM4 blocks or four DES blocks, so the planted tail always lies in the
		// last block.
		Bytes plain(32, 0x5A);
		for (size_t i = 0; i < c.tail.size(); ++i)
			plain[plain.size() - c.tail.size() + i] = static_cast<unsigned char>(c.tail[i]);
		Bytes cipher(plain.size() + c.block);
		size_t len = 0;
		// With padding off, the 32 bytes encrypt to exactly 32.
		ASSERT_EQ(c.fn(key.data(), iv.data(), plain.data(), plain.size(), cipher.data(), &len,
			       0, 1),
			  COMMUTIL_OK);
		Bytes back(len + c.block);
		size_t backLen = 0;
		EXPECT_EQ(c.fn(key.data(), iv.data(), cipher.data(), len, back.data(), &backLen, 1, 0),
			  c.want);
		// On acceptance, exactly the padding bytes must be removed: for sm4 pad 3 that is 32 - 3 =
		// 29 bytes, and for 3des pad 8 it is 32 - 8 = 24.
		if (c.want == COMMUTIL_OK) {
			ASSERT_EQ(backLen, c.plainLen);
			EXPECT_EQ(Bytes(back.begin(), back.begin() + backLen),
				  Bytes(plain.begin(), plain.begin() + c.plainLen));
		}
	}
	/* Padded decryption needs whole blocks. */
	Bytes out(48);
	size_t len = 0;
	// The IV buffer's bytes double as a 15-byte ciphertext.
	EXPECT_EQ(CommUtil_sm4_cbc(key.data(), iv.data(), iv.data(), 15, out.data(), &len, 1, 0),
		  COMMUTIL_CRYPTO_FINAL_FAIL);
}

// OFB and CFB output exactly as many bytes as they are given, 21 here, whether the padding flag is
// 1 or 0.
TEST(CryptoCipher, StreamModesKeepTheLength)
{
	Bytes key = fromHex(kSm4Key), iv = fromHex(kSeqIv), plain(21, 0x33), out(21 + 16);
	size_t len = 0;
	ASSERT_EQ(CommUtil_sm4_ofb(key.data(), iv.data(), plain.data(), 21, out.data(), &len, 1, 1),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 21u);
	ASSERT_EQ(CommUtil_sm4_cfb(key.data(), iv.data(), plain.data(), 21, out.data(), &len, 0, 1),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 21u);
}

// A null IV is accepted by DES and 3DES CBC, giving the same result as a zero IV, while AES-256
// CBC refuses it.
TEST(CryptoCipher, NullIvMeansZeroForDesOnly)
{
	Bytes key = fromHex("0123456789abcdef"), plain = fromHex(kFips81Plain);
	Bytes out(plain.size() + 8);
	size_t len = 0;
	/* One block under a zero IV is the ECB result of FIPS 81. */
	ASSERT_EQ(CommUtil_des_cbc(key.data(), nullptr, plain.data(), 8, out.data(), &len, 0, 1),
		  COMMUTIL_OK);
	EXPECT_EQ(toHex(out.data(), len), "3fa40e8a984d4815");
	Bytes key3 = fromHex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
	// The fromHex temporary lives until the end of the full expression, so its data pointer stays
	// valid during the call.
	ASSERT_EQ(CommUtil_3des_ede3_cbc(key3.data(), nullptr,
					 fromHex("5468652071756663").data(), 8, out.data(), &len,
					 0, 1),
		  COMMUTIL_OK);
	// One block under a zero IV equals the first 8 bytes of the 3DES ECB vector.
	EXPECT_EQ(toHex(out.data(), len), "a826fd8ce53b855f");

	// An all-zero AES key, so the null IV is the only bad argument.
	Bytes aesKey(32);
	EXPECT_EQ(CommUtil_aes256_cbc(aesKey.data(), nullptr, plain.data(), 16, out.data(), &len, 0,
				      1),
		  COMMUTIL_ARGUMENTBAD);
}

TEST(CryptoRetailMac, Iso9797Algorithm3)
{
	/* Double-length key K1 K2 passed as K1 K2 K1, zero IV. */
	Bytes key = fromHex("7CA110454A1A6E57" "0131D9619DC1376E" "7CA110454A1A6E57");
	// The message is 16 bytes, two whole DES blocks, so no padding step applies.
	Bytes iv(8, 0), msg = ascii("Hello World !!!!"), mac(8);
	size_t len = 0;
	ASSERT_EQ(CommUtil_2des_mac8(key.data(), iv.data(), msg.data(), msg.size(), mac.data(),
				     &len),
		  COMMUTIL_OK);
	// The MAC is a single DES block of 8 bytes.
	EXPECT_EQ(len, 8u);
	EXPECT_EQ(toHex(mac), "f09b856213bab83b");

	/* Three different parts, so each step's key role shows (the final
	 * encryption is under K3; reference from openssl enc step by step). */
	Bytes three = fromHex("7CA110454A1A6E57" "0131D9619DC1376E" "1F08260D1AC2465E");
	ASSERT_EQ(CommUtil_2des_mac8(three.data(), iv.data(), msg.data(), msg.size(), mac.data(),
				     &len),
		  COMMUTIL_OK);
	EXPECT_EQ(toHex(mac), "8d19d9061ff03cfb");

	/* The chain starts from the caller's IV (openssl enc step by step). */
	Bytes ivSet = fromHex("A1B2C3D4E5F60718");
	ASSERT_EQ(CommUtil_2des_mac8(three.data(), ivSet.data(), msg.data(), msg.size(), mac.data(),
				     &len),
		  COMMUTIL_OK);
	EXPECT_EQ(toHex(mac), "e14ff73304b621b5");

	// 12 is not a multiple of 8; the helper fails at finalization instead of padding.
	Bytes twelve(12, 1);
	EXPECT_EQ(CommUtil_2des_mac8(key.data(), iv.data(), twelve.data(), 12, mac.data(), &len),
		  COMMUTIL_CRYPTO_FINAL_FAIL);
}
