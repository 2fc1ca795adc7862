/* Fuzz-style: random and mutated points, signatures and ciphertexts, as a
 * device or a file could hand them over, get a result code and never an
 * overrun (the buffers are exact, AddressSanitizer watches). */
#include <gtest/gtest.h>

#include <random>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;

namespace {

// Fills each byte from one draw of the generator; the cast keeps the low 8 bits of the 32-bit
// value, so the bytes depend only on the seed and the order of calls.
Bytes randomBytes(std::mt19937 &rng, size_t n)
{
	Bytes b(n);
	for (auto &c : b)
		c = static_cast<unsigned char>(rng());
	return b;
}

} /* namespace */

TEST(CryptoMutation, RandomPointsAndSignatures)
{
	// A fixed seed makes all 300 rounds the same on every run, so a failure can be replayed.
	std::mt19937 rng(20240611);
	Bytes priv(32, 0);
	// The private key is 31 zero bytes then 77, a small valid scalar. It serves only to derive a
	// real public key, against which the random signatures below are checked.
	priv[31] = 77;
	for (int round = 0; round < 300; ++round) {
		// Cycles through curve ids 0 to 3, so each curve gets 75 rounds. The branch below treats
		// the ED25519 id separately because it has no point checks.
		unsigned char curve = static_cast<unsigned char>(round % 4);
		Bytes point = randomBytes(rng, 64), comp = randomBytes(rng, 33), out(64);
		// A first byte of 2 or 3 is a well-formed compressed prefix, so the call gets as far as
		// decompression. A random x may or may not lie on the curve, which is why either OK or
		// UPDATE_FAIL is accepted.
		comp[0] = static_cast<unsigned char>(2 + (rng() & 1));
		size_t len = out.size();
		// A random 64-byte x||y is expected never to land on the curve, so the answer is a refusal
		// rather than a yes or no about infinity.
		CommUtilRet ret = CommUtil_ec_point_is_infinity_ex(curve, point.data(), 64);
		if (curve == COMMUTIL_CURVE_ED25519)
			EXPECT_EQ(ret, COMMUTIL_CURVE_UNSUPPORTED);
		else
			EXPECT_EQ(ret, COMMUTIL_CRYPTO_UPDATE_FAIL);
		ret = CommUtil_ec_compress2point_ex(curve, comp.data(), 33, out.data(), &len);
		EXPECT_TRUE(ret == COMMUTIL_OK || ret == COMMUTIL_CRYPTO_UPDATE_FAIL ||
			    (curve == COMMUTIL_CURVE_ED25519 && ret == COMMUTIL_CURVE_UNSUPPORTED))
			<< std::hex << ret;

		Bytes pub(64), digest = randomBytes(rng, 32), sig = randomBytes(rng, 64);
		len = pub.size();
		ASSERT_EQ(CommUtil_ec_private2public_ex(COMMUTIL_CURVE_SM2, priv.data(), 32, pub.data(),
							&len),
			  COMMUTIL_OK);
		EXPECT_EQ(CommUtil_sm2_verify_signature_core(pub.data(), 64, digest.data(), 32,
							     sig.data(), 64),
			  COMMUTIL_CRYPTO_UPDATE_FAIL);
		len = out.size();
		// round & 1 alternates the recovery id between 0 and 1.
		ret = CommUtil_ec_recover_public_ex(COMMUTIL_CURVE_SECP256K1, round & 1, digest.data(),
						    32, sig.data(), 64, out.data(), &len);
		EXPECT_TRUE(ret == COMMUTIL_OK || ret == COMMUTIL_FAIL ||
			    ret == COMMUTIL_CRYPTO_INIT_FAIL)
			<< std::hex << ret;
	}
}

TEST(CryptoMutation, MutatedSm2Ciphertexts)
{
	std::mt19937 rng(777);
	Bytes pub(64), priv(32);
	size_t pubLen = 64, privLen = 32;
	ASSERT_EQ(CommUtil_sm2_genkey(pub.data(), &pubLen, priv.data(), &privLen), COMMUTIL_OK);
	Bytes plain = randomBytes(rng, 24), cipher(120);
	size_t len = cipher.size();
	ASSERT_EQ(CommUtil_sm2_encrypt(pub.data(), 64, plain.data(), 24, cipher.data(), &len),
		  COMMUTIL_OK);
	for (int round = 0; round < 150; ++round) {
		Bytes bad = cipher;
		// XOR with a value from 1 to 255 always changes the chosen byte, so no round decrypts the
		// untouched ciphertext.
		bad[rng() % bad.size()] ^= static_cast<unsigned char>(1 + rng() % 255);
		/* Sometimes also a cut or grown ciphertext. */
		if (round % 5 == 1)
			bad.resize(96 + rng() % 40);
		// Leaves room for exactly the plaintext that a valid ciphertext of this length would hold:
		// its size less the 96-byte overhead, and at least 1. With the original 120 bytes that is
		// 24.
		Bytes out(bad.size() > 96 ? bad.size() - 96 : 1);
		size_t outLen = out.size();
		EXPECT_EQ(CommUtil_sm2_decrypt(priv.data(), 32, bad.data(), bad.size(), out.data(),
					       &outLen),
			  COMMUTIL_CRYPTO_UPDATE_FAIL);
	}
}
