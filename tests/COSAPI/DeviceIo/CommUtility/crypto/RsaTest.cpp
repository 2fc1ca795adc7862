/* RSA with raw keys against keys, signatures and ciphertexts made once with
 * the openssl command-line tool (fixtures/rsa*.txt). */
#include <gtest/gtest.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;

TEST(CryptoRsa, SignaturesMatchTheToolAndVerify)
{
	for (const char *file : {"rsa1024.txt", "rsa4096.txt"}) {
		SCOPED_TRACE(file);
		auto f = loadFixture(file);
		const Bytes &n = f.at("modulus"), &d = f.at("private_exponent");
		const Bytes &msg = f.at("message"), &expected = f.at("signature_sha256");
		ASSERT_EQ(expected.size(), n.size());

		/* PKCS#1 v1.5 is deterministic: the same bytes as the tool. A
		 * 4096-bit signature fits as well. */
		Bytes sig(n.size() + 8, 0xEE);
		// One byte short of the modulus size. Unlike the other size refusals in these tests, the
		// length is left as passed here rather than set to what is needed.
		size_t len = n.size() - 1;
		EXPECT_EQ(CommUtil_rsa_private_sig(n.data(), n.size(), d.data(), d.size(), msg.data(),
						   msg.size(), sig.data(), &len),
			  COMMUTIL_BUFFER_TOO_SMALL);
		EXPECT_EQ(len, n.size() - 1);
		// The buffer is the modulus size plus 8 bytes of 0xEE. The check on sig[len] then shows
		// nothing was written past the signature.
		len = sig.size();
		ASSERT_EQ(CommUtil_rsa_private_sig(n.data(), n.size(), d.data(), d.size(), msg.data(),
						   msg.size(), sig.data(), &len),
			  COMMUTIL_OK);
		ASSERT_EQ(len, n.size());
		EXPECT_EQ(Bytes(sig.begin(), sig.begin() + len), expected);
		EXPECT_EQ(sig[len], 0xEE);

		// Verification takes only the modulus, not a public exponent, so the fixture keys must use
		// the exponent the library assumes.
		EXPECT_EQ(CommUtil_rsa_public_verify(n.data(), n.size(), msg.data(), msg.size(),
						     expected.data(), expected.size()),
			  COMMUTIL_OK);
		Bytes other = msg;
		other[0] ^= 1;
		// Flipping one bit of the message makes the check fail with UPDATE_FAIL.
		EXPECT_EQ(CommUtil_rsa_public_verify(n.data(), n.size(), other.data(), other.size(),
						     expected.data(), expected.size()),
			  COMMUTIL_CRYPTO_UPDATE_FAIL);
	}
}

TEST(CryptoRsa, RawBlocksMatchModularExponentiation)
{
	auto f = loadFixture("rsa1024.txt");
	const Bytes &n = f.at("modulus"), &d = f.at("private_exponent");
	/* Two blocks: the fixture's m (m^e mod n from Python) twice. */
	Bytes plain = f.at("raw_plain");
	// Two copies of raw_plain make 256 bytes, two 128-byte blocks for the 1024-bit modulus. Each
	// block is exponentiated on its own, so both halves of the output equal raw_cipher.
	plain.insert(plain.end(), f.at("raw_plain").begin(), f.at("raw_plain").end());
	Bytes cipher(256);
	size_t len = cipher.size();
	ASSERT_EQ(CommUtil_rsa_public_encrypt(n.data(), 128, plain.data(), 256, cipher.data(), &len),
		  COMMUTIL_OK);
	ASSERT_EQ(len, 256u);
	EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 128), f.at("raw_cipher"));
	EXPECT_EQ(Bytes(cipher.begin() + 128, cipher.end()), f.at("raw_cipher"));

	Bytes back(256);
	len = back.size();
	// The private exponent is passed as 128 bytes, the modulus size.
	ASSERT_EQ(CommUtil_rsa_private_decrypt(n.data(), 128, d.data(), 128, cipher.data(), 256,
					       back.data(), &len),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 256u);
	EXPECT_EQ(back, plain);

	/* Raw input must be whole blocks. */
	EXPECT_EQ(CommUtil_rsa_public_encrypt(n.data(), 128, plain.data(), 100, cipher.data(), &len),
		  COMMUTIL_ARGUMENTBAD);
	/* A block not below the modulus cannot be encrypted. */
	Bytes big(128, 0xFF);
	// 128 bytes of 0xFF is the largest value a 128-byte block can hold.
	len = cipher.size();
	EXPECT_EQ(CommUtil_rsa_public_encrypt(n.data(), 128, big.data(), 128, cipher.data(), &len),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);
}

TEST(CryptoRsa, Pkcs1ChunksDecryptToolCiphertext)
{
	auto f = loadFixture("rsa1024.txt");
	const Bytes &n = f.at("modulus"), &d = f.at("private_exponent");
	const Bytes &plain = f.at("plaintext"), &toolCipher = f.at("ciphertext_pkcs1");
	ASSERT_EQ(plain.size(), 200u);

	/* 200 bytes in chunks of 117: two blocks made by the tool. */
	size_t len = 0;
	// A null output asks only for the plaintext length, 200.
	ASSERT_EQ(CommUtil_rsa_private_decrypt_padding(n.data(), 128, d.data(), 128,
						       toolCipher.data(), toolCipher.size(), nullptr,
						       &len),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 200u);
	Bytes back(200);
	// One byte short is refused, and len is set to the 200 needed. The next call reuses that value
	// as is.
	len = 199;
	EXPECT_EQ(CommUtil_rsa_private_decrypt_padding(n.data(), 128, d.data(), 128,
						       toolCipher.data(), toolCipher.size(),
						       back.data(), &len),
		  COMMUTIL_BUFFER_TOO_SMALL);
	EXPECT_EQ(len, 200u);
	ASSERT_EQ(CommUtil_rsa_private_decrypt_padding(n.data(), 128, d.data(), 128,
						       toolCipher.data(), toolCipher.size(),
						       back.data(), &len),
		  COMMUTIL_OK);
	EXPECT_EQ(back, plain);

	/* Our own encryption: random padding, same chunking, round trip. */
	Bytes cipher(256);
	// 255 is one short of the two 256-byte blocks; the needed 256 comes back and is reused.
	len = 255;
	EXPECT_EQ(CommUtil_rsa_public_encrypt_padding(n.data(), 128, plain.data(), 200,
						      cipher.data(), &len),
		  COMMUTIL_BUFFER_TOO_SMALL);
	EXPECT_EQ(len, 256u);
	ASSERT_EQ(CommUtil_rsa_public_encrypt_padding(n.data(), 128, plain.data(), 200,
						      cipher.data(), &len),
		  COMMUTIL_OK);
	// The padding is random, so our ciphertext differs from the tool's even for the same
	// plaintext.
	EXPECT_NE(cipher, toolCipher);
	Bytes again(200);
	len = again.size();
	ASSERT_EQ(CommUtil_rsa_private_decrypt_padding(n.data(), 128, d.data(), 128, cipher.data(),
						       256, again.data(), &len),
		  COMMUTIL_OK);
	EXPECT_EQ(again, plain);

	Bytes broken = toolCipher;
	// A single bit changed in the first block makes the whole call fail; no partial plaintext is
	// reported as success.
	broken[5] ^= 0x10;
	len = back.size();
	EXPECT_EQ(CommUtil_rsa_private_decrypt_padding(n.data(), 128, d.data(), 128, broken.data(),
						       broken.size(), back.data(), &len),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);
}

TEST(CryptoRsa, ChunkSizesFollowTheModulus)
{
	auto f = loadFixture("rsa4096.txt");
	const Bytes &n = f.at("modulus");
	ASSERT_EQ(n.size(), 512u);
	/* 256-byte modulus, 300-byte input: raw refuses, PKCS#1 needs two blocks. */
	Bytes n256(n.begin(), n.begin() + 256), in(300, 0x01);
	size_t len = 0;
	EXPECT_EQ(CommUtil_rsa_public_encrypt(n256.data(), 256, in.data(), 300, nullptr, &len),
		  COMMUTIL_ARGUMENTBAD);
	ASSERT_EQ(CommUtil_rsa_public_encrypt_padding(n256.data(), 256, in.data(), 300, nullptr,
						      &len),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 512u);
	/* 501 bytes fill one 4096-bit block exactly. */
	Bytes full(501, 0x02), out(1024);
	len = out.size();
	ASSERT_EQ(CommUtil_rsa_public_encrypt_padding(n.data(), 512, full.data(), 501, out.data(),
						      &len),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 512u);
	// A 10-byte input would fit any chunk size, so here only the 200-byte modulus differs from an
	// accepted call.
	Bytes n200(200, 0xC5);
	EXPECT_EQ(CommUtil_rsa_public_encrypt_padding(n200.data(), 200, in.data(), 10, out.data(),
						      &len),
		  COMMUTIL_ARGUMENTBAD);
}
