/* PBKDF2-HMAC-SHA256 (RFC 7914 section 11 and the widely published
 * RFC 6070-style SHA-256 values) and Base64 (RFC 4648 section 10). */
#include <gtest/gtest.h>

#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;

namespace {

// 64-byte key for "passwd" / "salt" with one iteration; also the reference for the partial-block
// test.
const char kRfc7914Passwd[] =
	"55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
	"49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783";

// Wraps CommUtil_pbkdf2 with HMAC-SHA256 and its 32-byte block size. The key length goes in as
// bits, out must already be sized, and len is the in/out byte count.
CommUtilRet derive(const std::string &password, const std::string &salt, uint32_t iterations,
		   uint32_t keyBits, Bytes &out, size_t *len)
{
	Bytes p = ascii(password), s = ascii(salt);
	return CommUtil_pbkdf2(CommUtil_hmac_sha256, 32, p.data(), p.size(), s.data(), s.size(),
			       iterations, keyBits, out.data(), len);
}

} /* namespace */

TEST(CryptoPbkdf2, PublishedVectors)
{
	struct Case {
		const char *password;
		const char *salt;
		uint32_t iterations;
		size_t bytes;
		const char *key;
	} cases[] = {
		{"passwd", "salt", 1, 64, kRfc7914Passwd},
		{"Password", "NaCl", 80000, 64,
		 "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
		 "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
		{"password", "salt", 1, 32,
		 "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
		{"password", "salt", 2, 32,
		 "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
		{"password", "salt", 4096, 32,
		 "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.password) + "/" + std::to_string(c.iterations));
		Bytes out(c.bytes);
		size_t len = out.size();
		// Bits are eight per byte, e.g. a 64-byte key asks for 512 bits.
		ASSERT_EQ(derive(c.password, c.salt, c.iterations,
				 static_cast<uint32_t>(8 * c.bytes), out, &len),
			  COMMUTIL_OK);
		EXPECT_EQ(len, c.bytes);
		EXPECT_EQ(toHex(out), c.key);
	}
}

TEST(CryptoPbkdf2, PartialBlocksAndShortOutput)
{
	Bytes full = fromHex(kRfc7914Passwd);

	/* 257 bits need 33 bytes, i.e. two blocks. */
	Bytes out(40, 0xEE);
	// One byte short of 33: the call must refuse, write 33 back, and leave out untouched (the 0xEE
	// check below).
	size_t len = 32;
	EXPECT_EQ(derive("passwd", "salt", 1, 257, out, &len), COMMUTIL_BUFFER_TOO_SMALL);
	EXPECT_EQ(len, 33u);
	EXPECT_EQ(out[0], 0xEE);

	len = 33;
	// The 33 bytes must equal the start of the full derivation, and byte 33 must keep its 0xEE, so
	// nothing is written past len.
	ASSERT_EQ(derive("passwd", "salt", 1, 257, out, &len), COMMUTIL_OK);
	EXPECT_EQ(len, 33u);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + 33), Bytes(full.begin(), full.begin() + 33));
	EXPECT_EQ(out[33], 0xEE);

	/* A larger output receives the whole second block. */
	Bytes wide(64);
	len = wide.size();
	// All 64 bytes are compared, so with room the call writes both full blocks even though only
	// 257 bits were asked.
	ASSERT_EQ(derive("passwd", "salt", 1, 257, wide, &len), COMMUTIL_OK);
	EXPECT_EQ(wide, full);
}

TEST(CryptoBase64, Rfc4648Section10)
{
	struct Case {
		const char *plain;
		const char *encoded;
	} cases[] = {{"f", "Zg=="},       {"fo", "Zm8="},         {"foo", "Zm9v"},
		     {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.plain);
		Bytes plain = ascii(c.plain);
		size_t len = 0;
		// The queried length counts a terminating NUL, e.g. "f" encodes to "Zg==" and needs 5.
		ASSERT_EQ(CommUtil_EncodeBase64(plain.data(), plain.size(), nullptr, &len),
			  COMMUTIL_OK);
		ASSERT_EQ(len, std::strlen(c.encoded) + 1);
		Bytes text(len);
		ASSERT_EQ(CommUtil_EncodeBase64(plain.data(), plain.size(), text.data(), &len),
			  COMMUTIL_OK);
		EXPECT_STREQ(reinterpret_cast<const char *>(text.data()), c.encoded);
		/* The encoder's own length, NUL included, decodes as well. */
		Bytes again(16);
		size_t againLen = again.size();
		ASSERT_EQ(CommUtil_DecodeBase64(text.data(), len, again.data(), &againLen),
			  COMMUTIL_OK);
		EXPECT_EQ(Bytes(again.begin(), again.begin() + againLen), plain);

		Bytes encoded = ascii(c.encoded), back(16);
		len = back.size();
		// Decoding the text without its terminator must give the same bytes.
		ASSERT_EQ(CommUtil_DecodeBase64(encoded.data(), encoded.size(), back.data(), &len),
			  COMMUTIL_OK);
		back.resize(len);
		EXPECT_EQ(back, plain);
	}
}

TEST(CryptoBase64, LengthRulesAndLongInput)
{
	Bytes zero(1, 0x00), text(5);
	// One input byte needs 4 characters plus NUL; 4 is refused and 5 written back.
	size_t len = 4;
	EXPECT_EQ(CommUtil_EncodeBase64(zero.data(), 1, text.data(), &len),
		  COMMUTIL_BUFFER_TOO_SMALL);
	EXPECT_EQ(len, 5u);
	ASSERT_EQ(CommUtil_EncodeBase64(zero.data(), 1, text.data(), &len), COMMUTIL_OK);
	EXPECT_STREQ(reinterpret_cast<const char *>(text.data()), "AA==");

	/* Longer than one encoder line and one chunk: no line feeds anywhere,
	 * and it decodes back. */
	Bytes big(100000);
	for (size_t i = 0; i < big.size(); ++i)
		big[i] = static_cast<unsigned char>(i * 131 + 7);
	ASSERT_EQ(CommUtil_EncodeBase64(big.data(), big.size(), nullptr, &len), COMMUTIL_OK);
	Bytes encoded(len);
	ASSERT_EQ(CommUtil_EncodeBase64(big.data(), big.size(), encoded.data(), &len), COMMUTIL_OK);
	// 4 * ((100000 + 2) / 3) + 1 = 4 * 33334 + 1 = 133337: full 4-character groups plus the NUL,
	// with no line feeds added.
	EXPECT_EQ(len, 4 * ((big.size() + 2) / 3) + 1);
	EXPECT_EQ(std::memchr(encoded.data(), '\n', len), nullptr);
	Bytes back(big.size());
	// One byte short of 100000: the decoder must refuse and report exactly 100000.
	size_t backLen = back.size() - 1;
	// len - 1 leaves out the NUL the encoder counted.
	EXPECT_EQ(CommUtil_DecodeBase64(encoded.data(), len - 1, back.data(), &backLen),
		  COMMUTIL_BUFFER_TOO_SMALL);
	EXPECT_EQ(backLen, big.size());
	ASSERT_EQ(CommUtil_DecodeBase64(encoded.data(), len - 1, back.data(), &backLen),
		  COMMUTIL_OK);
	EXPECT_EQ(back, big);

	/* A null output asks for the decoded length. */
	Bytes foob = ascii("Zm9vYg==");
	len = 0;
	ASSERT_EQ(CommUtil_DecodeBase64(foob.data(), foob.size(), nullptr, &len), COMMUTIL_OK);
	// "Zm9vYg==" is "foob", four bytes.
	EXPECT_EQ(len, 4u);
}

TEST(CryptoBase64, MalformedTextIsRefused)
{
	// Cases: characters outside the alphabet, two characters with no padding, too much padding, a
	// byte above 0x7F, and NUL bytes.
	const std::string bads[] = {"Zm9v!!!!", "Zg", "Z===", "Zm9v\x80", std::string(2, '\0')};
	for (const std::string &bad : bads) {
		SCOPED_TRACE(bad);
		Bytes in = ascii(bad), out(16);
		size_t len = out.size();
		EXPECT_EQ(CommUtil_DecodeBase64(in.data(), in.size(), out.data(), &len),
			  COMMUTIL_CRYPTO_UPDATE_FAIL);
	}
}

TEST(CryptoBase64, RandomTextNeverOverruns)
{
	/* Fuzz-style: mutated and random text either decodes into the room
	 * the length query named or is refused. */
	uint32_t seed = 12345;
	// Linear congruential step with a fixed seed, so every run sees the same inputs; the upper 16
	// bits of the state are returned.
	auto next = [&seed] {
		seed = seed * 1103515245u + 12345u;
		return seed >> 16;
	};
	// Base64 characters plus '=', line feed, space, '-' and '!'; sizeof - 1 leaves out the
	// terminator.
	const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\n -!";
	for (int round = 0; round < 2000; ++round) {
		// Input length ranges from 1 to 90.
		size_t n = 1 + next() % 90;
		Bytes in(n);
		for (auto &c : in)
			c = static_cast<unsigned char>(alphabet[next() % (sizeof(alphabet) - 1)]);
		size_t len = 0;
		CommUtilRet ret = CommUtil_DecodeBase64(in.data(), n, nullptr, &len);
		if (ret != COMMUTIL_OK) {
			EXPECT_EQ(ret, COMMUTIL_CRYPTO_UPDATE_FAIL);
			continue;
		}
		// A decoded length never exceeds the text length, so the query cannot ask for unbounded
		// room.
		ASSERT_LE(len, n);
		Bytes out(len);
		size_t outLen = len;
		// A zero length falls back to the query form with a null output, since an empty vector's
		// data() is not a usable buffer.
		EXPECT_EQ(CommUtil_DecodeBase64(in.data(), n, len ? out.data() : nullptr, &outLen),
			  COMMUTIL_OK);
		EXPECT_EQ(outLen, len);
	}
}
