/* Curve helpers: points against the SEC 2 / FIPS 186 / GM/T 0003 generator
 * values, ECDSA with low-s and recovery, RFC 6979 and RFC 8032 vectors. */
#include <gtest/gtest.h>

#include <algorithm>

#include <openssl/obj_mac.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/ec/CommUtilEcInner.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcGroup.h"
#include "COSAPI/DeviceIo/CommUtility/ec/EcdsaRaw.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;

namespace {

// Each point constant is 64 bytes written as hex, x followed by y with 32 bytes each and no prefix
// byte; every point argument below passes 64 as its length for that reason.
const char kK1G[] = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
		    "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
const char kK1G2[] = "c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5"
		     "1ae168fea63dc339a3c58419466ceaeef7f632653266d0e1236431a950cfe52a";
const char kK1G3[] = "f9308a019258c31049344f85f89d5229b531c845836f99b08601f113bce036f9"
		     "388f7b0f632de8140fe337e62a37f3566500a99934c2231b6cb9fd7584b8e672";
/* -G: y replaced by p - y. */
const char kK1MinusG[] = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
			 "b7c52588d95c3b9aa25b0403f1eef75702e84bb7597aabe663b82f6f04ef2777";
const char kP256G[] = "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
		      "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
const char kP256G2[] = "7cf27b188d034f7e8a52380304b51ac3c08969e277f21b35a60b48fc47669978"
		       "07775510db8ed040293d9ac69f7430dbba7dade63ce982299e04b79d227873d1";
const char kSm2G[] = "32c4ae2c1f1981195f9904466a39c9948fe30bbff2660be1715a4589334c74c7"
		     "bc3736a2f4f6779c59bdcee36b692153d0a9877cc62a474002df32e52139f0a0";
// Upper bound for the s half of every secp256k1 signature in the low-s test; an s equal to it
// still passes.
const char kK1HalfOrder[] = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0";

/* RFC 6979 A.2.5: P-256 key, SHA-256("sample") and its signature. */
const char kRfc6979Priv[] = "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721";
const char kRfc6979Pub[] = "60fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
			   "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299";
// Also used as a plain 32-byte message in the Ed25519 verify test.
const char kSampleDigest[] = "af2bdbe1aa9b6ec1e2ade1d694f41fc71a831d0268e9891562113d8a62add1bf";
// r then s, 32 bytes each, the same 64-byte layout that the sign and verify calls use.
const char kRfc6979Sig[] = "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
			   "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8";

// Only the low 8 bits of value survive the cast into the last byte. For example, scalar(2) gives
// 31 zero bytes followed by 0x02, which the tests use as the multiplier 2.
Bytes scalar(unsigned value)
{
	Bytes s(32, 0);
	s[31] = static_cast<unsigned char>(value);
	return s;
}

// Failures are reported with EXPECT, so the test goes on. The result is cut to the length the call
// writes back, so a curve whose public key is shorter than 64 bytes yields a shorter vector.
Bytes publicOf(unsigned char curve, const Bytes &priv)
{
	Bytes pub(64);
	size_t len = pub.size();
	EXPECT_EQ(CommUtil_ec_private2public_ex(curve, priv.data(), priv.size(), pub.data(), &len),
		  COMMUTIL_OK);
	pub.resize(len);
	return pub;
}

Bytes add(unsigned char curve, const Bytes &a, const Bytes &b)
{
	Bytes sum(64);
	size_t len = sum.size();
	EXPECT_EQ(CommUtil_ec_point_add_ex(curve, a.data(), a.size(), b.data(), b.size(),
					   sum.data(), &len),
		  COMMUTIL_OK);
	return sum;
}

} /* namespace */

// Checks fixed multiples of each generator against the known coordinates, then point addition of
// distinct points, doubling, and the neutral element.
TEST(CryptoEcPoints, GeneratorMultiplesAndAddition)
{
	EXPECT_EQ(toHex(publicOf(COMMUTIL_CURVE_SECP256K1, scalar(1))), kK1G);
	EXPECT_EQ(toHex(publicOf(COMMUTIL_CURVE_SECP256K1, scalar(2))), kK1G2);
	EXPECT_EQ(toHex(publicOf(COMMUTIL_CURVE_P256, scalar(1))), kP256G);
	EXPECT_EQ(toHex(publicOf(COMMUTIL_CURVE_P256, scalar(2))), kP256G2);
	EXPECT_EQ(toHex(publicOf(COMMUTIL_CURVE_SM2, scalar(1))), kSm2G);
	EXPECT_EQ(toHex(publicOf(COMMUTIL_CURVE_P256, fromHex(kRfc6979Priv))), kRfc6979Pub);

	// G + 2G must give 3G, which tests addition of two different points.
	EXPECT_EQ(toHex(add(COMMUTIL_CURVE_SECP256K1, fromHex(kK1G), fromHex(kK1G2))), kK1G3);
	EXPECT_EQ(toHex(add(COMMUTIL_CURVE_SECP256K1, fromHex(kK1G), fromHex(kK1G))), kK1G2);
	EXPECT_EQ(toHex(add(COMMUTIL_CURVE_P256, fromHex(kP256G), fromHex(kP256G))), kP256G2);

	/* G + (-G) is the point at infinity, written as 64 zero bytes, which in
	 * turn is the neutral element. */
	Bytes inf = add(COMMUTIL_CURVE_SECP256K1, fromHex(kK1G), fromHex(kK1MinusG));
	EXPECT_EQ(inf, Bytes(64, 0));
	EXPECT_EQ(CommUtil_ec_point_is_infinity_ex(COMMUTIL_CURVE_SECP256K1, inf.data(), 64), 1u);
	// The all-zero encoding is also accepted as input, where it acts as the identity.
	EXPECT_EQ(toHex(add(COMMUTIL_CURVE_SECP256K1, inf, fromHex(kK1G2))), kK1G2);
	EXPECT_EQ(CommUtil_ec_point_is_infinity_ex(COMMUTIL_CURVE_SECP256K1,
						   fromHex(kK1G).data(), 64),
		  0u);
}

TEST(CryptoEcPoints, CompressionRoundTripsAndBadPoints)
{
	struct Case {
		unsigned char curve;
		const char *point;
		const char *compressed;
	} cases[] = {
		{COMMUTIL_CURVE_SECP256K1, kK1G,
		 "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
		{COMMUTIL_CURVE_SECP256K1, kK1MinusG,
		 "0379be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"},
		{COMMUTIL_CURVE_P256, kP256G,
		 "036b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"},
		{COMMUTIL_CURVE_SM2, kSm2G,
		 "0232c4ae2c1f1981195f9904466a39c9948fe30bbff2660be1715a4589334c74c7"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.compressed);
		// comp holds one prefix byte plus the 32-byte x.
		Bytes point = fromHex(c.point), comp(33), back(64);
		size_t len = 0;
		// A null output is a length query: the call returns OK and writes the needed 33 into len.
		ASSERT_EQ(CommUtil_ec_point2compress_ex(c.curve, point.data(), 64, nullptr, &len),
			  COMMUTIL_OK);
		EXPECT_EQ(len, 33u);
		ASSERT_EQ(CommUtil_ec_point2compress_ex(c.curve, point.data(), 64, comp.data(), &len),
			  COMMUTIL_OK);
		// G and -G share x and differ only in y, so their prefixes (02 and 03) carry the parity of
		// y; p - y flips that parity because p is odd.
		EXPECT_EQ(toHex(comp), c.compressed);
		len = back.size();
		// Decompression rebuilds y from x and the prefix, so it must give back the original 64
		// bytes exactly.
		ASSERT_EQ(CommUtil_ec_compress2point_ex(c.curve, comp.data(), 33, back.data(), &len),
			  COMMUTIL_OK);
		EXPECT_EQ(back, point);
	}

	/* Off the curve, or not a compressed prefix. */
	Bytes off = fromHex(kK1G), out(64);
	// Flipping the lowest bit of y moves the point off the curve, and each operation below must
	// refuse it with COMMUTIL_CRYPTO_UPDATE_FAIL.
	off[63] ^= 1;
	size_t len = out.size();
	EXPECT_EQ(CommUtil_ec_point2compress_ex(COMMUTIL_CURVE_SECP256K1, off.data(), 64, out.data(),
						&len),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);
	EXPECT_EQ(CommUtil_ec_point_is_infinity_ex(COMMUTIL_CURVE_SECP256K1, off.data(), 64),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);
	EXPECT_EQ(CommUtil_ec_point_add_ex(COMMUTIL_CURVE_SECP256K1, off.data(), 64,
					   fromHex(kK1G).data(), 64, out.data(), &len),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);
	/* The secp256k1 generator is no point of P-256. */
	EXPECT_EQ(CommUtil_ec_point_is_infinity_ex(COMMUTIL_CURVE_P256, fromHex(kK1G).data(), 64),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);
	// Its prefix byte is neither of the two compressed prefixes seen above, so decompression must
	// refuse it even though x is valid.
	Bytes comp = fromHex("0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
	EXPECT_EQ(CommUtil_ec_compress2point_ex(COMMUTIL_CURVE_SECP256K1, comp.data(), 33,
						out.data(), &len),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);
}

TEST(CryptoEcPoints, OrdersAndUnsupportedCurves)
{
	struct Case {
		unsigned char curve;
		const char *order;
	} cases[] = {
		{COMMUTIL_CURVE_SECP256K1,
		 "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"},
		{COMMUTIL_CURVE_P256, "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"},
		{COMMUTIL_CURVE_SM2, "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123"},
	};
	for (const Case &c : cases) {
		Bytes order(32);
		// One byte short: the call must refuse and write the needed 32 back, so the next call
		// reuses len unchanged.
		size_t len = 31;
		EXPECT_EQ(CommUtil_ec_get_order_ex(c.curve, order.data(), &len),
			  COMMUTIL_BUFFER_TOO_SMALL);
		EXPECT_EQ(len, 32u);
		ASSERT_EQ(CommUtil_ec_get_order_ex(c.curve, order.data(), &len), COMMUTIL_OK);
		EXPECT_EQ(toHex(order), c.order);
	}
	Bytes buf(64);
	size_t len = buf.size();
	EXPECT_EQ(CommUtil_ec_get_order_ex(COMMUTIL_CURVE_ED25519, buf.data(), &len),
		  COMMUTIL_CURVE_UNSUPPORTED);
	EXPECT_EQ(CommUtil_ec_get_order_ex(7, buf.data(), &len), COMMUTIL_ARGUMENTBAD);

	/* A private key must lie in [1, n - 1]. */
	Bytes order = fromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
	// Zero and the order itself are the two closest values outside [1, n - 1]; both must fail when
	// the key is set up.
	for (const Bytes &bad : {Bytes(32, 0), order}) {
		len = buf.size();
		EXPECT_EQ(CommUtil_ec_private2public_ex(COMMUTIL_CURVE_SECP256K1, bad.data(), 32,
							buf.data(), &len),
			  COMMUTIL_CRYPTO_INIT_FAIL);
	}
}

TEST(CryptoEcdsa, Rfc6979SignatureVerifiesAndRecovers)
{
	Bytes pub = fromHex(kRfc6979Pub), digest = fromHex(kSampleDigest);
	Bytes sig = fromHex(kRfc6979Sig);
	EXPECT_EQ(CommUtil_ec_verify_signature_ex(COMMUTIL_CURVE_P256, pub.data(), 64, digest.data(),
						  32, sig.data(), 64),
		  COMMUTIL_OK);
	// One flipped bit must fail the check with COMMUTIL_CRYPTO_UPDATE_FAIL rather than some other
	// error.
	Bytes bad = digest;
	bad[0] ^= 1;
	EXPECT_EQ(CommUtil_ec_verify_signature_ex(COMMUTIL_CURVE_P256, pub.data(), 64, bad.data(),
						  32, sig.data(), 64),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);

	// Of recovery ids 0 and 1, exactly one must give the signer's key. The other may fail or yield
	// another point; either way it is not counted.
	int matches = 0;
	for (int id : {0, 1}) {
		Bytes q(64);
		size_t len = q.size();
		CommUtilRet ret = CommUtil_ec_recover_public_ex(COMMUTIL_CURVE_P256, id,
								digest.data(), 32, sig.data(), 64,
								q.data(), &len);
		if (ret == COMMUTIL_OK && q == pub)
			++matches;
	}
	EXPECT_EQ(matches, 1);
	/* RFC 6979's k gives R = k G with an even y (computed apart from the
	 * library from the published k): recovery id 0 names it. */
	Bytes q(64);
	size_t len = q.size();
	ASSERT_EQ(CommUtil_ec_recover_public_ex(COMMUTIL_CURVE_P256, 0, digest.data(), 32,
						sig.data(), 64, q.data(), &len),
		  COMMUTIL_OK);
	EXPECT_EQ(toHex(q), toHex(pub));
}

TEST(CryptoEcdsa, Secp256k1SignaturesAreLowSCanonicalAndRecoverable)
{
	Bytes priv = fromHex("e8f32e723decf4051aefac8e2c93c9c5b214313817cdb01a1494b917c8436b35");
	Bytes pub = publicOf(COMMUTIL_CURVE_SECP256K1, priv);
	Bytes half = fromHex(kK1HalfOrder);
	// Forty different digests: byte i is round * 31 + i * 7, taken mod 256. For example, round 1
	// with i = 2 gives 45.
	for (int round = 0; round < 40; ++round) {
		SCOPED_TRACE(round);
		Bytes digest(32);
		for (size_t i = 0; i < 32; ++i)
			digest[i] = static_cast<unsigned char>(round * 31 + i * 7);
		Bytes sig(64);
		size_t len = sig.size();
		/* With the public key given, the pair and the result are checked too. */
		ASSERT_EQ(CommUtil_ec_signature_ex(COMMUTIL_CURVE_SECP256K1, priv.data(), 32,
						   round % 2 ? pub.data() : nullptr, 64,
						   digest.data(), 32, sig.data(), &len),
			  COMMUTIL_OK);
		ASSERT_EQ(len, 64u);
		Bytes s(sig.begin() + 32, sig.end());
		// std::vector compares element by element, so for two 32-byte values the most significant
		// byte decides first. This is the low-s rule, s <= kK1HalfOrder.
		EXPECT_LE(s, half);
		EXPECT_LT(sig[0], 0x80);
		EXPECT_FALSE(sig[0] == 0 && sig[1] < 0x80);
		EXPECT_FALSE(sig[32] == 0 && sig[33] < 0x80);
		EXPECT_EQ(CommUtil_Inner_ec_is_canonical(sig.data(), 64), 1u);
		EXPECT_EQ(CommUtil_ec_verify_signature_ex(COMMUTIL_CURVE_SECP256K1, pub.data(), 64,
							  digest.data(), 32, sig.data(), 64),
			  COMMUTIL_OK);

		Bytes q0(64), q1(64);
		size_t l0 = 64, l1 = 64;
		// Both ids are tried on every round, because the test does not know which parity of R the
		// signer produced.
		CommUtilRet r0 = CommUtil_ec_recover_public_ex(COMMUTIL_CURVE_SECP256K1, 0,
							       digest.data(), 32, sig.data(), 64,
							       q0.data(), &l0);
		CommUtilRet r1 = CommUtil_ec_recover_public_ex(COMMUTIL_CURVE_SECP256K1, 1,
							       digest.data(), 32, sig.data(), 64,
							       q1.data(), &l1);
		/* The right id gives the signer's key, the other a different point. */
		EXPECT_EQ((r0 == COMMUTIL_OK && q0 == pub) + (r1 == COMMUTIL_OK && q1 == pub), 1);
		// Keys are compared only when both recoveries succeeded; a failed id leaves its buffer
		// unspecified.
		if (r0 == COMMUTIL_OK && r1 == COMMUTIL_OK) {
			EXPECT_NE(q0, q1);
		}
	}
}

// Walks CommUtil_Inner_ec_is_canonical through its cases. All bytes 0x11 pass. A first byte of
// 0x80 fails. 00 7F fails (redundant zero). 00 80 passes. The same zero rule fails on s (00 01). A
// 63-byte length is an argument error.
TEST(CryptoEcdsa, CanonicalTestAndKeyChecks)
{
	Bytes sig(64, 0x11);
	EXPECT_EQ(CommUtil_Inner_ec_is_canonical(sig.data(), 64), 1u);
	sig[0] = 0x80;
	EXPECT_EQ(CommUtil_Inner_ec_is_canonical(sig.data(), 64), 0u);
	sig[0] = 0x00;
	sig[1] = 0x7F;
	EXPECT_EQ(CommUtil_Inner_ec_is_canonical(sig.data(), 64), 0u);
	sig[1] = 0x80;
	EXPECT_EQ(CommUtil_Inner_ec_is_canonical(sig.data(), 64), 1u);
	sig[32] = 0x00;
	sig[33] = 0x01;
	EXPECT_EQ(CommUtil_Inner_ec_is_canonical(sig.data(), 64), 0u);
	EXPECT_EQ(CommUtil_Inner_ec_is_canonical(sig.data(), 63), COMMUTIL_ARGUMENTBAD);

	/* A public key that does not belong to the private key. */
	Bytes priv = scalar(5), digest(32, 0x42), out(64);
	size_t len = out.size();
	EXPECT_EQ(CommUtil_ec_signature_ex(COMMUTIL_CURVE_SECP256K1, priv.data(), 32,
					   fromHex(kK1G).data(), 64, digest.data(), 32, out.data(),
					   &len),
		  COMMUTIL_CRYPTO_INIT_FAIL);

	/* Short output: the ECDSA signer answers 0xFFFFFFFF, with 64 written
	 * back; a null output asks for the length. */
	for (unsigned char curve : { COMMUTIL_CURVE_SECP256K1, COMMUTIL_CURVE_P256 }) {
		len = 63;
		EXPECT_EQ(CommUtil_ec_signature_ex(curve, priv.data(), 32, nullptr, 0,
						   digest.data(), 32, out.data(), &len),
			  0xFFFFFFFFu);
		EXPECT_EQ(len, 64u);
		// The null output on the next call makes this a pure length query, so a len of 0 going in
		// is accepted.
		len = 0;
		EXPECT_EQ(CommUtil_ec_signature_ex(curve, priv.data(), 32, nullptr, 0,
						   digest.data(), 32, nullptr, &len),
			  COMMUTIL_OK);
		EXPECT_EQ(len, 64u);
	}

	/* ECDSA over the SM2 curve signs (checked against its own key), but
	 * verification and recovery take only secp256k1 and P-256. */
	Bytes smPub = publicOf(COMMUTIL_CURVE_SM2, priv);
	// smPub comes from the same scalar 5, so the pair check inside signing passes.
	len = out.size();
	ASSERT_EQ(CommUtil_ec_signature_ex(COMMUTIL_CURVE_SM2, priv.data(), 32, smPub.data(), 64,
					   digest.data(), 32, out.data(), &len),
		  COMMUTIL_OK);
	// The SM2-curve ECDSA signer also produces canonical r and s.
	EXPECT_EQ(CommUtil_Inner_ec_is_canonical(out.data(), 64), 1u);
	// Here the curve itself is refused as an argument error; verification never runs.
	EXPECT_EQ(CommUtil_ec_verify_signature_ex(COMMUTIL_CURVE_SM2, smPub.data(), 64,
						  digest.data(), 32, out.data(), 64),
		  COMMUTIL_ARGUMENTBAD);
}

TEST(CryptoEd25519, Rfc8032Vectors)
{
	struct Case {
		const char *seed;
		const char *pub;
		const char *msg;
		const char *sig;
	} cases[] = {
		{"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
		 "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
		 "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
		 "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
		{"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
		 "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
		 "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
		 "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.pub);
		Bytes seed = fromHex(c.seed), msg = fromHex(c.msg);
		Bytes pub(64);
		size_t len = 63;
		EXPECT_EQ(CommUtil_ec_private2public_ex(COMMUTIL_CURVE_ED25519, seed.data(), 32,
							pub.data(), &len),
			  COMMUTIL_BUFFER_TOO_SMALL);
		EXPECT_EQ(len, 64u);
		ASSERT_EQ(CommUtil_ec_private2public_ex(COMMUTIL_CURVE_ED25519, seed.data(), 32,
							pub.data(), &len),
			  COMMUTIL_OK);
		ASSERT_EQ(len, 32u);
		// Only the 32 bytes written are printed, since pub is still 64 bytes long.
		EXPECT_EQ(toHex(pub.data(), 32), c.pub);

		Bytes sig(64);
		len = sig.size();
		// The empty message is passed as nullptr with size 0; the second case signs the single
		// byte 0x72. Ed25519 signing is deterministic, so the signature must match byte for byte.
		ASSERT_EQ(CommUtil_ec_signature_ex(COMMUTIL_CURVE_ED25519, seed.data(), 32, nullptr, 0,
						   msg.empty() ? nullptr : msg.data(), msg.size(),
						   sig.data(), &len),
			  COMMUTIL_OK);
		EXPECT_EQ(toHex(sig), c.sig);
	}
}

TEST(CryptoEd25519, VerifyAndUnsupportedOperations)
{
	Bytes seed = fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
	Bytes pub = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
	// Here the digest is signed as a raw 32-byte Ed25519 message, not as a prehash.
	Bytes digest = fromHex(kSampleDigest), sig(64);
	size_t len = sig.size();
	ASSERT_EQ(CommUtil_ec_signature_ex(COMMUTIL_CURVE_ED25519, seed.data(), 32, nullptr, 0,
					   digest.data(), 32, sig.data(), &len),
		  COMMUTIL_OK);
	EXPECT_EQ(CommUtil_ec_verify_signature_ex(COMMUTIL_CURVE_ED25519, pub.data(), 32,
						  digest.data(), 32, sig.data(), 64),
		  COMMUTIL_OK);
	// Flipping one bit in the first half of the signature must fail verification.
	sig[10] ^= 0x20;
	EXPECT_EQ(CommUtil_ec_verify_signature_ex(COMMUTIL_CURVE_ED25519, pub.data(), 32,
						  digest.data(), 32, sig.data(), 64),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);
	// The same call with a 31-byte message is refused as an argument error before any check, while
	// with 32 bytes it verified above.
	EXPECT_EQ(CommUtil_ec_verify_signature_ex(COMMUTIL_CURVE_ED25519, pub.data(), 32,
						  digest.data(), 31, sig.data(), 64),
		  COMMUTIL_ARGUMENTBAD);

	// Point operations on Ed25519 are refused by curve id, so the secp256k1 point and the 33-byte
	// read of it never matter. Recovery instead answers COMMUTIL_FAIL.
	Bytes point = fromHex(kK1G), out(64);
	len = out.size();
	EXPECT_EQ(CommUtil_ec_point2compress_ex(COMMUTIL_CURVE_ED25519, point.data(), 64, out.data(),
						&len),
		  COMMUTIL_CURVE_UNSUPPORTED);
	EXPECT_EQ(CommUtil_ec_compress2point_ex(COMMUTIL_CURVE_ED25519, point.data(), 33, out.data(),
						&len),
		  COMMUTIL_CURVE_UNSUPPORTED);
	EXPECT_EQ(CommUtil_ec_point_add_ex(COMMUTIL_CURVE_ED25519, point.data(), 64, point.data(), 64,
					   out.data(), &len),
		  COMMUTIL_CURVE_UNSUPPORTED);
	EXPECT_EQ(CommUtil_ec_point_is_infinity_ex(COMMUTIL_CURVE_ED25519, point.data(), 64),
		  COMMUTIL_CURVE_UNSUPPORTED);
	EXPECT_EQ(CommUtil_ec_recover_public_ex(COMMUTIL_CURVE_ED25519, 0, digest.data(), 32,
						sig.data(), 64, out.data(), &len),
		  COMMUTIL_FAIL);
}

TEST(CryptoEcdsa, CurveArithmeticSignerAgreesWithTheLibrary)
{
	/* The hand-written ECDSA (used for the SM2 curve) on P-256, checked
	 * against RFC 6979 and against the library's verification. */
	using namespace cosapi::ec;
	// Built from the OpenSSL curve id; valid() must hold before the group is used.
	EcGroup group(NID_X9_62_prime256v1);
	ASSERT_TRUE(group.valid());
	Bytes priv = fromHex(kRfc6979Priv), pub = fromHex(kRfc6979Pub);
	Bytes digest = fromHex(kSampleDigest), known = fromHex(kRfc6979Sig);
	cosapi::crypto::SecretBnPtr d;
	cosapi::crypto::EcPointPtr q;
	// readScalar and readPoint load the raw 32-byte scalar and the 64-byte point into owning
	// pointers, whose get() feeds the raw sign and verify calls.
	ASSERT_EQ(group.readScalar(priv.data(), d), COMMUTIL_OK);
	ASSERT_EQ(group.readPoint(pub.data(), q), COMMUTIL_OK);

	EXPECT_TRUE(rawEcdsaVerify(group, q.get(), digest.data(), 32, known.data()));
	Bytes bad = digest;
	bad[31] ^= 1;
	EXPECT_FALSE(rawEcdsaVerify(group, q.get(), bad.data(), 32, known.data()));

	// Each of the five signatures is checked only by the library's verification, not against
	// kRfc6979Sig, so the signer need not reproduce the RFC 6979 nonce.
	for (int round = 0; round < 5; ++round) {
		Bytes rs(64);
		ASSERT_EQ(rawEcdsaSign(group, d.get(), digest.data(), 32, rs.data()), COMMUTIL_OK);
		EXPECT_EQ(CommUtil_ec_verify_signature_ex(COMMUTIL_CURVE_P256, pub.data(), 64,
							  digest.data(), 32, rs.data(), 64),
			  COMMUTIL_OK);
	}
}
