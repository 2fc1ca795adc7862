/* Digests, HMAC and Keccak-256 against published vectors (FIPS 180 examples,
 * the RIPEMD-160 and SM3 authors' examples, RFC 2202 / RFC 4231, the Keccak
 * team's empty-message value). */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoKeccak.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;

namespace {

using DigestFn = CommUtilRet (*)(const unsigned char *, size_t, unsigned char *, size_t *);
using HmacFn = CommUtilRet (*)(const unsigned char *, size_t, const unsigned char *, size_t,
			       unsigned char *, size_t *);

const std::string kAbc = "abc";
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string k896 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
			 "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
// One million 'a' bytes, built once and shared by the three long-message rows.
const std::string kMillionA(1000000, 'a');

// The 64-byte buffer fits the largest digest here. len goes in as the capacity and comes back as
// the digest length, which limits the hex returned.
std::string digestHex(DigestFn fn, const std::string &msg)
{
	Bytes in = ascii(msg), out(64);
	size_t len = out.size();
	EXPECT_EQ(fn(in.data(), in.size(), out.data(), &len), COMMUTIL_OK);
	return toHex(out.data(), len);
}

} /* namespace */

TEST(CryptoDigest, PublishedVectors)
{
	struct Case {
		const char *name;
		DigestFn fn;
		const std::string &msg;
		const char *digest;
	} cases[] = {
		{"sha1 abc", CommUtil_sha1, kAbc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
		{"sha1 448", CommUtil_sha1, k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
		{"sha1 1M a", CommUtil_sha1, kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
		{"sha256 abc", CommUtil_sha256, kAbc,
		 "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
		{"sha256 448", CommUtil_sha256, k448,
		 "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
		{"sha256 1M a", CommUtil_sha256, kMillionA,
		 "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
		{"sha512 abc", CommUtil_sha512, kAbc,
		 "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
		 "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
		{"sha512 896", CommUtil_sha512, k896,
		 "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
		 "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
		{"ripemd160 abc", CommUtil_ripemd160, kAbc, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
		{"ripemd160 448", CommUtil_ripemd160, k448, "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
		{"ripemd160 1M a", CommUtil_ripemd160, kMillionA,
		 "52783243c1697bdbe16d37f97f68f08325dc1528"},
		{"sm3 abc", CommUtil_sm3, kAbc,
		 "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
		{"sm3 abcd x16", CommUtil_sm3, std::string(
			 "abcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcd"),
		 "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(digestHex(c.fn, c.msg), c.digest);
	}
}

// A null output reports only the digest size, whatever len held; a capacity one byte short is
// refused with len and the buffer untouched; a capacity one byte larger succeeds.
TEST(CryptoDigest, LengthQueryAndShortOutput)
{
	struct Case {
		DigestFn fn;
		size_t size;
	} cases[] = {{CommUtil_sha1, 20}, {CommUtil_sha256, 32}, {CommUtil_sha512, 64},
		     {CommUtil_ripemd160, 20}, {CommUtil_sm3, 32}, {CommUtil_sha3, 32}};
	Bytes in = ascii(kAbc);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.size);
		size_t len = 7;
		ASSERT_EQ(c.fn(in.data(), in.size(), nullptr, &len), COMMUTIL_OK);
		EXPECT_EQ(len, c.size);
		/* Too small: refused, the given length stays as it was. */
		Bytes out(c.size + 1, 0xEE);
		len = c.size - 1;
		EXPECT_EQ(c.fn(in.data(), in.size(), out.data(), &len), COMMUTIL_BUFFER_TOO_SMALL);
		EXPECT_EQ(len, c.size - 1);
		EXPECT_EQ(out[0], 0xEE);
		/* A larger buffer is fine and the length shrinks to the digest. */
		len = out.size();
		ASSERT_EQ(c.fn(in.data(), in.size(), out.data(), &len), COMMUTIL_OK);
		EXPECT_EQ(len, c.size);
		// The byte after the digest keeps its fill, so no more than the digest length is written.
		EXPECT_EQ(out[c.size], 0xEE);
	}
}

TEST(CryptoHmac, Rfc4231AndRfc2202)
{
	struct Case {
		const char *name;
		HmacFn fn;
		Bytes key;
		Bytes data;
		const char *mac;
	} cases[] = {
		{"4231 #1", CommUtil_hmac_sha256, Bytes(20, 0x0b), ascii("Hi There"),
		 "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
		{"4231 #2", CommUtil_hmac_sha256, ascii("Jefe"), ascii("what do ya want for nothing?"),
		 "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
		{"4231 #3", CommUtil_hmac_sha256, Bytes(20, 0xaa), Bytes(50, 0xdd),
		 "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
		{"4231 #4", CommUtil_hmac_sha256, fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
		 Bytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
		{"4231 #6", CommUtil_hmac_sha256, Bytes(131, 0xaa),
		 ascii("Test Using Larger Than Block-Size Key - Hash Key First"),
		 "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
		{"4231 #7", CommUtil_hmac_sha256, Bytes(131, 0xaa),
		 ascii("This is a test using a larger than block-size key and a larger than "
		       "block-size data. The key needs to be hashed before being used by the HMAC "
		       "algorithm."),
		 "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
		{"4231 #1 sha512", CommUtil_hmac_sha512, Bytes(20, 0x0b), ascii("Hi There"),
		 "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
		 "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
		{"2202 #1 sha1", CommUtil_hmac_sha1, Bytes(20, 0x0b), ascii("Hi There"),
		 "b617318655057264e28bc0b6fb378c8ef146be00"},
		/* Empty key (value from Python's hmac module). */
		{"empty key", CommUtil_hmac_sha256, Bytes(),
		 ascii("The quick brown fox jumps over the lazy dog"),
		 "fb011e6154a19b9a4c767373c305275a5a69e8b68b0b4c9200c383dced19a416"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Bytes out(64);
		size_t len = out.size();
		// An empty key is passed as null with length 0, the only form in which the helpers accept
		// a null key.
		ASSERT_EQ(c.fn(c.key.empty() ? nullptr : c.key.data(), c.key.size(), c.data.data(),
			       c.data.size(), out.data(), &len),
			  COMMUTIL_OK);
		EXPECT_EQ(toHex(out.data(), len), c.mac);
	}
}

// The HMAC helpers keep the digest length rules: a null output reports 32, and a capacity of 31 is
// refused with len and out untouched.
TEST(CryptoHmac, LengthRules)
{
	Bytes key(20, 0x0b), data = ascii("Hi There"), out(32, 0xEE);
	size_t len = 0;
	ASSERT_EQ(CommUtil_hmac_sha256(key.data(), key.size(), data.data(), data.size(), nullptr,
				       &len),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 32u);
	len = 31;
	EXPECT_EQ(CommUtil_hmac_sha256(key.data(), key.size(), data.data(), data.size(), out.data(),
				       &len),
		  COMMUTIL_BUFFER_TOO_SMALL);
	EXPECT_EQ(len, 31u);
	EXPECT_EQ(out[0], 0xEE);
}

// The helper uses Keccak's own padding, so its result must differ from FIPS 202 SHA3-256 of the
// same input.
TEST(CryptoKeccak, OriginalPaddingNotSha3)
{
	Bytes abc = ascii("abc"), out(32);
	size_t len = out.size();
	ASSERT_EQ(CommUtil_sha3(abc.data(), abc.size(), out.data(), &len), COMMUTIL_OK);
	EXPECT_EQ(len, 32u);
	EXPECT_EQ(toHex(out), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
	/* The FIPS 202 SHA3-256 of the same bytes. */
	EXPECT_NE(toHex(out), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");

	Bytes fox = ascii("The quick brown fox jumps over the lazy dog");
	len = out.size();
	ASSERT_EQ(CommUtil_sha3(fox.data(), fox.size(), out.data(), &len), COMMUTIL_OK);
	EXPECT_EQ(toHex(out), "4d741b6f1eb29cb2a9b9911c82f56fa8d73b04959d3d9d222895df6c0b28aa15");

	/* The empty message cannot pass the helper; the sponge gives the
	 * published value. */
	len = out.size();
	// A length of 0 is the empty message, which the helper refuses as an argument error.
	EXPECT_EQ(CommUtil_sha3(abc.data(), 0, out.data(), &len), COMMUTIL_ARGUMENTBAD);
	// A context finalized with no update is the empty message; the pointer Finalize returns is
	// read as 32 bytes.
	cosapi::sha3_context ctx;
	cosapi::sha3_Init256(&ctx);
	EXPECT_EQ(toHex(cosapi::sha3_Finalize(&ctx), 32),
		  "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
}

TEST(CryptoKeccak, MessagesAroundTheRate)
{
	/* Lengths 135..137, 200 and 1000 cross the 136-byte rate; values from
	 * the reference sponge in fixtures/make_fixtures.py. */
	auto expected = loadFixture("keccak.txt");
	// With a rate of 136, 135 ends one byte short of a block, 136 fills it exactly and 137 spills
	// one byte over.
	for (size_t n : {135, 136, 137, 200, 1000}) {
		SCOPED_TRACE(n);
		Bytes msg(n);
		for (size_t i = 0; i < n; ++i)
			msg[i] = static_cast<unsigned char>(i);
		Bytes out(32);
		size_t len = out.size();
		ASSERT_EQ(CommUtil_sha3(msg.data(), n, out.data(), &len), COMMUTIL_OK);
		// at() throws if the fixture has no such name, which fails the test.
		EXPECT_EQ(out, expected.at("len" + std::to_string(n)));

		/* Fed in odd pieces, the sponge gives the same digest. */
		cosapi::sha3_context ctx;
		cosapi::sha3_Init256(&ctx);
		for (size_t done = 0; done < n;) {
			// Piece sizes follow done: 0 gives 1, 1 gives 2, 3 gives 4, 7 gives 8, and 15 gives 3,
			// so the updates cross rate boundaries at uneven offsets; the last piece is cut to
			// what remains.
			size_t piece = std::min<size_t>(n - done, 1 + (done % 13));
			cosapi::sha3_Update(&ctx, msg.data() + done, piece);
			done += piece;
		}
		EXPECT_EQ(toHex(cosapi::sha3_Finalize(&ctx), 32), toHex(out));
	}
}
