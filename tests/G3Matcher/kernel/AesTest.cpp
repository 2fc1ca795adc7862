/*
 * Tests the in-place AES routines of g3_aes.h against the FIPS-197 and SP 800-38A vectors and
 * against OpenSSL's EVP ciphers. Each case encrypts a buffer, checks it, then decrypts the same
 * buffer and expects the original back. Decryption is therefore checked as the inverse of the
 * encryption just done. Further cases pin down the edges: a trailing partial block stays as given,
 * and refused key lengths, modes or missing IVs leave the data unchanged. They also cover the
 * counter's carry and wrap, the byte key schedule in both directions, the MixColumns column
 * product, and the fixed-IV CBC wrappers, which report 1 or 0.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "g3_aes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Parses pairs of hex digits into bytes. The loop needs i + 1 < size, so a trailing odd digit is
// dropped: "0a1" gives one byte, 0x0a. An empty string gives an empty vector.
Bytes hex(const std::string &h)
{
	Bytes out;
	for (size_t i = 0; i + 1 < h.size(); i += 2)
		out.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
	return out;
}

// Counting bytes start, start + 1, and so on, wrapping modulo 256 through the uint8_t cast: seq(3,
// 0xFE) gives FE FF 00.
Bytes seq(size_t n, uint8_t start = 0)
{
	Bytes out(n);
	for (size_t i = 0; i < n; ++i)
		out[i] = static_cast<uint8_t>(start + i);
	return out;
}

/* FIPS-197 appendix C: one block, key 00 01 02 ..., plaintext 00 11 22 ... */
TEST(Aes, Fips197SingleBlocks)
{
	const struct {
		size_t keyLength;
		const char *cipher;
	} cases[] = {
		{ 16, "69c4e0d86a7b0430d8cdb78070b4c55a" },
		{ 24, "dda97ca4864cdfe06eaf70a0ec0d7191" },
		{ 32, "8ea2b7ca516745bfeafc49904b496089" },
	};
	// Each key is 00 01 02 ... of its own length. The block is transformed in place, so the
	// decrypt call works on the ciphertext that was just checked.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.keyLength);
		Bytes key = seq(c.keyLength);
		Bytes block = hex("00112233445566778899aabbccddeeff");
		// 16 bytes is exactly one block. ECB takes no IV, so null is passed.
		AESEncrypt(block.data(), key.data(), 16, c.keyLength, nullptr, AES_MODE_ECB);
		EXPECT_EQ(block, hex(c.cipher));
		AESDecrypt(block.data(), key.data(), 16, c.keyLength, nullptr, AES_MODE_ECB);
		EXPECT_EQ(block, hex("00112233445566778899aabbccddeeff"));
	}
}

// Four 16-byte blocks, 64 bytes in all, shared by the SP 800-38A and fixed-IV tests.
const char *const kSp80038aPlain = "6bc1bee22e409f96e93d7e117393172a"
				   "ae2d8a571e03ac9c9eb76fac45af8e51"
				   "30c81c46a35ce411e5fbc1191a0a52ef"
				   "f69f2445df4f9b17ad2b417be66c3710";
const char *const kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
const char *const kKey192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const char *const kKey256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
// Initial vector for the CBC, OFB and CFB cases. The CTR cases start from kCounter instead.
const char *const kIv = "000102030405060708090a0b0c0d0e0f";
const char *const kCounter = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

/* NIST SP 800-38A appendix F; the whole ciphertext, or its first block where
 * only that is pinned here (the OpenSSL comparison below covers the rest). */
TEST(Aes, Sp80038aVectors)
{
	const struct {
		const char *name;
		const char *key;
		int mode;
		const char *iv;
		const char *cipherPrefix;
	} cases[] = {
		{ "ECB-128", kKey128, AES_MODE_ECB, nullptr,
		  "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
		  "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4" },
		{ "CBC-128", kKey128, AES_MODE_CBC, kIv,
		  "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
		  "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7" },
		{ "OFB-128", kKey128, AES_MODE_OFB, kIv,
		  "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
		  "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e" },
		{ "CFB128-128", kKey128, AES_MODE_CFB, kIv,
		  "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
		  "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6" },
		{ "CTR-128", kKey128, AES_MODE_CTR, kCounter,
		  "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
		  "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee" },
		{ "ECB-192", kKey192, AES_MODE_ECB, nullptr, "bd334f1d6e45f25ff712a214571fa5cc" },
		{ "ECB-256", kKey256, AES_MODE_ECB, nullptr, "f3eed1bdb5d2a03c064b5a7e3db181f8" },
		{ "CBC-256", kKey256, AES_MODE_CBC, kIv, "f58c4c04d6e5f1ba779eabfb5f7bfbd6" },
		{ "CTR-256", kKey256, AES_MODE_CTR, kCounter, "601ec313775789a5b7a7f504bbf3d228" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Bytes key = hex(c.key);
		// ECB cases keep an empty vector and pass null; the other modes pass the 16 parsed bytes.
		Bytes iv = c.iv ? hex(c.iv) : Bytes();
		Bytes data = hex(kSp80038aPlain);
		// All 64 bytes are transformed. key.size() of 16, 24 or 32 picks AES-128, -192 or -256.
		AESEncrypt(data.data(), key.data(), 64, key.size(), c.iv ? iv.data() : nullptr, c.mode);
		Bytes expected = hex(c.cipherPrefix);
		// Only the first expected.size() bytes are compared: all 64 for the full rows, 16 where
		// only the first block is given.
		EXPECT_EQ(Bytes(data.begin(), data.begin() + expected.size()), expected);
		AESDecrypt(data.data(), key.data(), 64, key.size(), c.iv ? iv.data() : nullptr, c.mode);
		EXPECT_EQ(data, hex(kSp80038aPlain));
	}
}

// Maps a mode and key length to the matching OpenSSL cipher. Any length other than 16 or 24 is
// taken as 32. Any mode other than ECB, CBC, OFB or CFB falls to CTR, so only the values produced
// by the loop below should be passed. CFB is the 128-bit feedback variant, the same one as the
// CFB128 vector above.
const EVP_CIPHER *openssl(int mode, size_t keyLength)
{
	const int k = keyLength == 16 ? 0 : keyLength == 24 ? 1 : 2;
	switch (mode) {
	case AES_MODE_ECB:
		return (const EVP_CIPHER *[]){ EVP_aes_128_ecb(), EVP_aes_192_ecb(), EVP_aes_256_ecb() }[k];
	case AES_MODE_CBC:
		return (const EVP_CIPHER *[]){ EVP_aes_128_cbc(), EVP_aes_192_cbc(), EVP_aes_256_cbc() }[k];
	case AES_MODE_OFB:
		return (const EVP_CIPHER *[]){ EVP_aes_128_ofb(), EVP_aes_192_ofb(), EVP_aes_256_ofb() }[k];
	case AES_MODE_CFB:
		return (const EVP_CIPHER *[]){ EVP_aes_128_cfb128(), EVP_aes_192_cfb128(),
					       EVP_aes_256_cfb128() }[k];
	default:
		return (const EVP_CIPHER *[]){ EVP_aes_128_ctr(), EVP_aes_192_ctr(), EVP_aes_256_ctr() }[k];
	}
}

// Encrypts the whole input in one update. Padding is switched off, so a whole number of blocks
// comes out at its own length; the 16 spare bytes only leave room for the final call. ECB gets a
// null IV because that cipher takes none.
Bytes opensslEncrypt(int mode, const Bytes &key, const Bytes &iv, const Bytes &plain)
{
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	Bytes out(plain.size() + 16);
	int n = 0, m = 0;
	EVP_EncryptInit_ex(ctx, openssl(mode, key.size()), nullptr, key.data(),
			   mode == AES_MODE_ECB ? nullptr : iv.data());
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
	EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
	EVP_CIPHER_CTX_free(ctx);
	// Trims to the bytes actually written: n from the update plus m from the final call.
	out.resize(n + m);
	return out;
}

/* libcrypto as an independent oracle: every mode and key size over several
 * block counts, with keys, IVs and data from a fixed-seed generator. The
 * counter IV starts near the wrap so that the carry is exercised. */
TEST(Aes, AgreesWithOpenSsl)
{
	// Fixed seed, so every run draws the same keys, IVs and data. next() advances a 32-bit linear
	// congruential state and returns its top byte.
	uint32_t state = 0x12345678u;
	auto next = [&state] {
		state = state * 1664525u + 1013904223u;
		return static_cast<uint8_t>(state >> 24);
	};
	// Walks every integer from AES_MODE_ECB to AES_MODE_CTR. Key sizes are 16, 24 and 32 bytes,
	// and lengths are 16, 48 and 144 bytes.
	for (int mode = AES_MODE_ECB; mode <= AES_MODE_CTR; ++mode)
		for (size_t keyLength : { 16, 24, 32 })
			for (size_t blocks : { 1, 3, 9 }) {
				SCOPED_TRACE(testing::Message() << "mode " << mode << " key " << keyLength
								<< " blocks " << blocks);
				Bytes key(keyLength), iv(16), plain(16 * blocks);
				for (auto &b : key)
					b = next();
				for (auto &b : iv)
					b = next();
				// Ends the IV with FF FE. In CTR the third block's counter then overflows byte 15
				// and byte 14 and carries into byte 13. The 3- and 9-block runs exercise that
				// carry; the 1-block run does not.
				iv[15] = 0xFE;
				iv[14] = 0xFF;
				for (auto &b : plain)
					b = next();
				Bytes data = plain;
				AESEncrypt(data.data(), key.data(), data.size(), keyLength, iv.data(), mode);
				EXPECT_EQ(data, opensslEncrypt(mode, key, iv, plain));
				AESDecrypt(data.data(), key.data(), data.size(), keyLength, iv.data(), mode);
				EXPECT_EQ(data, plain);
			}
}

// 20 bytes is one whole block and a 4-byte tail. The block must change and the tail must stay as
// given.
TEST(Aes, OnlyWholeBlocksAreTransformed)
{
	Bytes key = seq(32);
	const Bytes plain = seq(20, 0x40);
	Bytes data = plain;
	AESEncrypt(data.data(), key.data(), 20, 32, nullptr, AES_MODE_ECB);
	EXPECT_NE(Bytes(data.begin(), data.begin() + 16), Bytes(plain.begin(), plain.begin() + 16));
	EXPECT_EQ(Bytes(data.begin() + 16, data.end()), Bytes(plain.begin() + 16, plain.end()));

	// 15 bytes holds no whole block, so nothing may change.
	Bytes shortData = seq(15, 0x40);
	AESEncrypt(shortData.data(), key.data(), 15, 32, nullptr, AES_MODE_ECB);
	EXPECT_EQ(shortData, seq(15, 0x40));
}

TEST(Aes, RefusedKeyLengthsAndModesLeaveDataAlone)
{
	// 40 bytes of key material, so even the 33- and 40-byte lengths stay inside the buffer.
	Bytes key = seq(40);
	for (uint32_t keyLength : { 0u, 15u, 20u, 33u, 40u }) {
		Bytes data = seq(32);
		AESEncrypt(data.data(), key.data(), 32, keyLength, nullptr, AES_MODE_ECB);
		EXPECT_EQ(data, seq(32)) << keyLength;
	}
	Bytes iv = seq(16);
	// Mode values 0, 6 and -1 are expected to be refused in both directions.
	for (int mode : { 0, 6, -1 }) {
		Bytes data = seq(32);
		AESEncrypt(data.data(), key.data(), 32, 16, iv.data(), mode);
		AESDecrypt(data.data(), key.data(), 32, 16, iv.data(), mode);
		EXPECT_EQ(data, seq(32)) << mode;
	}
	/* A chaining mode without its IV does nothing rather than read null. */
	Bytes data = seq(32);
	AESEncrypt(data.data(), key.data(), 32, 16, nullptr, AES_MODE_CBC);
	EXPECT_EQ(data, seq(32));
}

/* The counter is one 128-bit big-endian number: 0x..00ff steps to 0x..0100,
 * and all-ones wraps to zero. Checked through the keystream: block 2 of a
 * run from T equals block 1 of a run started at T+1. */
TEST(Aes, CounterCarriesAndWraps)
{
	Bytes key = seq(16);
	const struct {
		const char *start, *next;
	} cases[] = {
		{ "000000000000000000000000000000ff", "00000000000000000000000000000100" },
		{ "ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000" },
	};
	for (const auto &c : cases) {
		// Zero plaintext makes each output block the raw keystream block for its counter value.
		Bytes two(32, 0), one(16, 0);
		// The vector returned by hex() lives until the end of the statement, which is long enough
		// for the call to read it.
		AESEncrypt(two.data(), key.data(), 32, 16, hex(c.start).data(), AES_MODE_CTR);
		AESEncrypt(one.data(), key.data(), 16, 16, hex(c.next).data(), AES_MODE_CTR);
		EXPECT_EQ(Bytes(two.begin() + 16, two.end()), one) << c.start;
	}
}

// Round key r occupies bytes 16r to 16r + 15 of a flat schedule. Round 10 of AES-128, for example,
// is bytes 160 to 175.
Bytes roundKey(const uint8_t *schedule, int round)
{
	return Bytes(schedule + 16 * round, schedule + 16 * round + 16);
}

/* FIPS-197 appendix A (key expansion) and appendix C.1 (round keys of the
 * equivalent inverse cipher). */
TEST(Aes, ByteKeyScheduleMatchesFips197)
{
	const struct {
		const char *key;
		int rounds;
		int early;	   /* a round key of the first expanded words */
		const char *first; /* that round key */
		const char *last;  /* round key Nr */
	} cases[] = {
		{ kKey128, 10, 1, "a0fafe1788542cb123a339392a6c7605", "d014f9a8c9ee2589e13f0cc8b6630ca6" },
		{ kKey192, 12, 1, "62f8ead2522c6b7bfe0c91f72402f5a5", "e98ba06f448c773c8ecc720401002202" },
		{ kKey256, 14, 2, "9ba354118e6925afa51a8b5f2067fcde", "fe4890d1e6188d0b046df344706c631e" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.key);
		const Bytes key = hex(c.key);
		uint8_t schedule[AES_MAX_ROUND_KEY_BYTES] = {};
		// KeyExpan returns the round count: 10, 12 or 14 for 16-, 24- and 32-byte keys. A last
		// argument of 0 builds the encryption schedule.
		ASSERT_EQ(KeyExpan(key.data(), key.size(), schedule, 0), c.rounds);
		EXPECT_EQ(roundKey(schedule, 0), Bytes(key.begin(), key.begin() + 16));
		// For a 32-byte key, round keys 0 and 1 are the key itself, so the first expanded round
		// key is round 2, hence early = 2.
		EXPECT_EQ(roundKey(schedule, c.early), hex(c.first));
		EXPECT_EQ(roundKey(schedule, c.rounds), hex(c.last));
	}

	const Bytes key = seq(16);
	uint8_t inverse[AES_MAX_ROUND_KEY_BYTES] = {};
	// A last argument of 1 builds the inverse schedule in reverse order. Round 0 holds the final
	// encryption round key and round 10 the original key. Round 1 is the round key of the
	// equivalent inverse cipher, with InvMixColumns applied.
	ASSERT_EQ(KeyExpan(key.data(), 16, inverse, 1), 10);
	EXPECT_EQ(roundKey(inverse, 0), hex("13111d7fe3944a17f307a78b4d2b30c5"));
	EXPECT_EQ(roundKey(inverse, 1), hex("13aa29be9c8faff6f770f58000f7bf03"));
	EXPECT_EQ(roundKey(inverse, 10), key);
	const Bytes key256 = hex(kKey256);
	// Reuses the same buffer; the second call overwrites it.
	ASSERT_EQ(KeyExpan(key256.data(), 32, inverse, 1), 14);
	EXPECT_EQ(roundKey(inverse, 1), hex("ada23f4963e23b2455427c8a5c709104"));

	// Refused lengths and a null key must return 0 and write nothing, so this buffer must still be
	// all zero afterwards.
	uint8_t untouched[AES_MAX_ROUND_KEY_BYTES] = {};
	for (uint32_t length : { 0u, 20u, 33u })
		EXPECT_EQ(KeyExpan(key256.data(), length, untouched, 0), 0) << length;
	EXPECT_EQ(KeyExpan(nullptr, 16, untouched, 0), 0);
	EXPECT_EQ(Bytes(untouched, untouched + sizeof(untouched)), Bytes(sizeof(untouched), 0));
}

/* The MixColumns test columns and their way back through the inverse
 * matrix. */
TEST(Aes, ColumnMatrixProducts)
{
	// The MixColumns matrix and its inverse. The expected columns are products over GF(2^8), and
	// the round trip through the inverse must give the input back.
	const uint8_t mix[4][4] = { { 2, 3, 1, 1 }, { 1, 2, 3, 1 }, { 1, 1, 2, 3 }, { 3, 1, 1, 2 } };
	const uint8_t inverse[4][4] = { { 14, 11, 13, 9 }, { 9, 14, 11, 13 }, { 13, 9, 14, 11 }, { 11, 13, 9, 14 } };
	const struct {
		const char *in, *out;
	} cases[] = {
		{ "db135345", "8e4da1bc" }, { "f20a225c", "9fdc589d" }, { "01010101", "01010101" },
		{ "c6c6c6c6", "c6c6c6c6" }, { "d4d4d4d5", "d5d5d7d6" }, { "2d26314c", "4d7ebdf8" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.in);
		Bytes column = hex(c.in);
		uint8_t out[4];
		MatrixMultiplication(mix, column.data(), out);
		EXPECT_EQ(Bytes(out, out + 4), hex(c.out));
		// Output doubles as input here, so all four input bytes must be read before any is
		// written. Otherwise later rows would use bytes already overwritten.
		MatrixMultiplication(inverse, out, out); /* in place */
		EXPECT_EQ(Bytes(out, out + 4), column);
	}
}

/* The fixed-IV wrappers against NIST SP 800-38A F.2.1, F.2.3 and F.2.5,
 * whose IV is the program's. */
TEST(Aes, FixedIvCbcWrappersMatchSp80038a)
{
	const struct {
		const char *key, *cipher;
	} cases[] = {
		{ kKey128, "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
			   "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7" },
		{ kKey192, "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
			   "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd" },
		{ kKey256, "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
			   "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.key);
		const Bytes key = hex(c.key);
		Bytes data = hex(kSp80038aPlain);
		data.push_back(0xAB); /* a trailing partial block stays */
		// The wrappers take no IV argument and report 1 when they have transformed the data.
		EXPECT_EQ(AESEncryptFixedIv(data.data(), key.data(), data.size(), key.size()), 1);
		Bytes expected = hex(c.cipher);
		expected.push_back(0xAB);
		EXPECT_EQ(data, expected);
		EXPECT_EQ(AESDecryptFixedIv(data.data(), key.data(), data.size(), key.size()), 1);
		Bytes plain = hex(kSp80038aPlain);
		plain.push_back(0xAB);
		EXPECT_EQ(data, plain);
	}
	/* Refused arguments leave the data alone and say so. */
	const Bytes key = hex(kKey256);
	Bytes data = hex(kSp80038aPlain);
	// Each of these calls has one refused argument: key length 20, key length 0, a null key, or
	// null data. Each must return 0 and leave data as the plaintext.
	EXPECT_EQ(AESEncryptFixedIv(data.data(), key.data(), data.size(), 20), 0);
	EXPECT_EQ(AESDecryptFixedIv(data.data(), key.data(), data.size(), 0), 0);
	EXPECT_EQ(AESEncryptFixedIv(data.data(), nullptr, data.size(), 32), 0);
	EXPECT_EQ(AESEncryptFixedIv(nullptr, key.data(), 16, 32), 0);
	EXPECT_EQ(data, hex(kSp80038aPlain));
}

} // namespace
