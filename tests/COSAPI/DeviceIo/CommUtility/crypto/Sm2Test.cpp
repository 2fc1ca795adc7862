/* SM2 signature and encryption: round trips, tampering, user ids, the raw
 * ciphertext layout, and fixtures made with the openssl command-line tool. */
#include <gtest/gtest.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;

namespace {

// A 64-byte public key and a 32-byte private scalar, the sizes every call in this file passes.
struct KeyPair {
	Bytes pub = Bytes(64);
	Bytes priv = Bytes(32);
};

// Also checks that key generation writes back exactly 64 and 32 as the lengths.
KeyPair generate()
{
	KeyPair k;
	size_t pubLen = k.pub.size(), privLen = k.priv.size();
	EXPECT_EQ(CommUtil_sm2_genkey(k.pub.data(), &pubLen, k.priv.data(), &privLen), COMMUTIL_OK);
	EXPECT_EQ(pubLen, 64u);
	EXPECT_EQ(privLen, 32u);
	return k;
}

Bytes sign(const Bytes &priv, const Bytes &id, const Bytes &msg)
{
	Bytes sig(64);
	size_t len = sig.size();
	// An empty id is passed as a null pointer with length 0. The tests below show that this signs
	// under the same identity as the explicit default id.
	EXPECT_EQ(CommUtil_sm2_signature(priv.data(), priv.size(), id.empty() ? nullptr : id.data(),
					 id.size(), msg.data(), msg.size(), sig.data(), &len),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 64u);
	return sig;
}

// Returns the code instead of asserting, because the failure codes differ by call. The full check
// reports a mismatch as FINAL_FAIL, the core check over a ready digest as UPDATE_FAIL.
CommUtilRet verify(const Bytes &pub, const Bytes &id, const Bytes &msg, const Bytes &sig)
{
	return CommUtil_sm2_verify_signature(pub.data(), pub.size(),
					     id.empty() ? nullptr : id.data(), id.size(),
					     msg.data(), msg.size(), sig.data(), sig.size());
}

} /* namespace */

TEST(CryptoSm2, PublishedSignatureVerifies)
{
	/* The example signature on the recommended SM2 curve (GM/T 0003.5):
	 * default identity, message "message digest". */
	Bytes priv = fromHex("3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8");
	Bytes pub = fromHex("09F9DF311E5421A150DD7D161E4BC5C672179FAD1833FC076BB08FF356F35020"
			    "CCEA490CE26775A52DC6EA718CC1AA600AED05FBF35E084A6632F6072DA9AD13");
	Bytes sig = fromHex("F5A03B0648D2C4630EEAC513E1BB81A15944DA3827D5B74143AC7EACEEE720B3"
			    "B1B6AA29DF212FD8763182BC0D421CA1BB9038FD1F7F42D4840B69C485BBC1AA");
	Bytes id = ascii("ALICE123@YAHOO.COM"), msg = ascii("message digest");

	Bytes derived(64);
	size_t len = derived.size();
	// The published public key must come out of the published private key before the signature
	// checks mean anything.
	ASSERT_EQ(CommUtil_ec_private2public_ex(COMMUTIL_CURVE_SM2, priv.data(), 32, derived.data(),
						&len),
		  COMMUTIL_OK);
	EXPECT_EQ(toHex(derived), toHex(pub));
	EXPECT_EQ(verify(pub, Bytes(), msg, sig), COMMUTIL_OK);
	EXPECT_EQ(verify(pub, ascii("1234567812345678"), msg, sig), COMMUTIL_OK);
	// A different id changes Z and so e, so the same signature no longer verifies.
	EXPECT_EQ(verify(pub, id, msg, sig), COMMUTIL_CRYPTO_FINAL_FAIL);
	/* Its digest e = SM3(Z || M) as a ready digest. */
	EXPECT_EQ(CommUtil_sm2_verify_signature_core(
			  pub.data(), 64,
			  fromHex("F0B43E94BA45ACCAACE692ED534382EB17E6AB5A19CE7B31F4486FDFC0D28640").data(),
			  32, sig.data(), 64),
		  COMMUTIL_OK);
}

TEST(CryptoSm2, SignVerifyTamperAndUserIds)
{
	KeyPair k = generate();
	Bytes msg = ascii("enrol finger 3");
	Bytes sig = sign(k.priv, Bytes(), msg);
	EXPECT_EQ(verify(k.pub, Bytes(), msg, sig), COMMUTIL_OK);
	/* No id and the default id are the same identity. */
	EXPECT_EQ(verify(k.pub, ascii("1234567812345678"), msg, sig), COMMUTIL_OK);
	EXPECT_EQ(verify(k.pub, ascii("ALICE123@YAHOO.COM"), msg, sig),
		  COMMUTIL_CRYPTO_FINAL_FAIL);

	Bytes flipped = msg;
	flipped[3] ^= 0x01;
	EXPECT_EQ(verify(k.pub, Bytes(), flipped, sig), COMMUTIL_CRYPTO_FINAL_FAIL);
	Bytes badSig = sig;
	// Byte 40 lies in s, the second 32-byte half of the signature.
	badSig[40] ^= 0x80;
	EXPECT_EQ(verify(k.pub, Bytes(), msg, badSig), COMMUTIL_CRYPTO_FINAL_FAIL);

	Bytes id = ascii("device-0042");
	Bytes sigId = sign(k.priv, id, msg);
	EXPECT_EQ(verify(k.pub, id, msg, sigId), COMMUTIL_OK);
	// A signature made with an id fails when checked without one.
	EXPECT_EQ(verify(k.pub, Bytes(), msg, sigId), COMMUTIL_CRYPTO_FINAL_FAIL);

	KeyPair other = generate();
	EXPECT_EQ(verify(other.pub, Bytes(), msg, sig), COMMUTIL_CRYPTO_FINAL_FAIL);
}

TEST(CryptoSm2, CoreSignatureOverDigest)
{
	KeyPair k = generate();
	// The core signer takes e directly and computes no Z, so any 32 bytes will do as a digest.
	Bytes e = fromHex("B524F552CD82B8B028476E005C377FB19A87E6FC682D48BB5D42E3D9B9EFFE76");
	Bytes sig(64);
	size_t len = sig.size();
	ASSERT_EQ(CommUtil_sm2_signature_core(k.priv.data(), 32, e.data(), 32, sig.data(), &len),
		  COMMUTIL_OK);
	EXPECT_EQ(CommUtil_sm2_verify_signature_core(k.pub.data(), 64, e.data(), 32, sig.data(), 64),
		  COMMUTIL_OK);
	e[31] ^= 0x01;
	// The core check reports a wrong digest as UPDATE_FAIL, not the FINAL_FAIL of the full check.
	EXPECT_EQ(CommUtil_sm2_verify_signature_core(k.pub.data(), 64, e.data(), 32, sig.data(), 64),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);
}

TEST(CryptoSm2, EncryptDecryptLayout)
{
	KeyPair k = generate();
	Bytes plain = fromHex("00112233445566778899aabbccddeeff");
	size_t len = 0;
	// A null output asks for the size: 16 bytes of plaintext plus 96 bytes of overhead, a 64-byte
	// C1 point and a 32-byte C3, give 112.
	ASSERT_EQ(CommUtil_sm2_encrypt(k.pub.data(), 64, plain.data(), 16, nullptr, &len),
		  COMMUTIL_OK);
	EXPECT_EQ(len, 112u);
	Bytes cipher(112);
	// One short of 112 is refused, and the needed 112 comes back for the next call.
	len = 111;
	EXPECT_EQ(CommUtil_sm2_encrypt(k.pub.data(), 64, plain.data(), 16, cipher.data(), &len),
		  COMMUTIL_BUFFER_TOO_SMALL);
	EXPECT_EQ(len, 112u);
	ASSERT_EQ(CommUtil_sm2_encrypt(k.pub.data(), 64, plain.data(), 16, cipher.data(), &len),
		  COMMUTIL_OK);
	ASSERT_EQ(len, 112u);

	/* C1 is a point of the curve. */
	EXPECT_EQ(CommUtil_ec_point_is_infinity_ex(COMMUTIL_CURVE_SM2, cipher.data(), 64), 0u);

	Bytes back(16);
	size_t backLen = 0;
	// A null output again asks only for the plaintext length, here 16.
	ASSERT_EQ(CommUtil_sm2_decrypt(k.priv.data(), 32, cipher.data(), 112, nullptr, &backLen),
		  COMMUTIL_OK);
	EXPECT_EQ(backLen, 16u);
	backLen = 15;
	EXPECT_EQ(CommUtil_sm2_decrypt(k.priv.data(), 32, cipher.data(), 112, back.data(), &backLen),
		  COMMUTIL_BUFFER_TOO_SMALL);
	EXPECT_EQ(backLen, 16u);
	ASSERT_EQ(CommUtil_sm2_decrypt(k.priv.data(), 32, cipher.data(), 112, back.data(), &backLen),
		  COMMUTIL_OK);
	EXPECT_EQ(back, plain);

	/* Each part is checked: C1, C3 and C2. */
	for (size_t at : {size_t(5), size_t(70), size_t(100)}) {
		// Offset 5 lies in C1 (bytes 0 to 63), offset 70 in C3 (64 to 95) and offset 100 in C2 (96
		// to 111).
		SCOPED_TRACE(at);
		Bytes bad = cipher;
		bad[at] ^= 0x04;
		backLen = back.size();
		EXPECT_EQ(CommUtil_sm2_decrypt(k.priv.data(), 32, bad.data(), 112, back.data(),
					       &backLen),
			  COMMUTIL_CRYPTO_UPDATE_FAIL);
	}
	KeyPair other = generate();
	backLen = back.size();
	// Decrypting with another private key fails the same way as tampering does.
	EXPECT_EQ(CommUtil_sm2_decrypt(other.priv.data(), 32, cipher.data(), 112, back.data(),
				       &backLen),
		  COMMUTIL_CRYPTO_UPDATE_FAIL);

	// 95 bytes is less than the 96-byte overhead, so the call is refused as a bad argument.
	EXPECT_EQ(CommUtil_sm2_decrypt(k.priv.data(), 32, cipher.data(), 95, back.data(), &backLen),
		  COMMUTIL_ARGUMENTBAD);
}

TEST(CryptoSm2, LongPlaintextRoundTrips)
{
	KeyPair k = generate();
	Bytes plain(1000);
	for (size_t i = 0; i < plain.size(); ++i)
		plain[i] = static_cast<unsigned char>(i * 29);
	// 1000 + 96 = 1096, the exact ciphertext size.
	Bytes cipher(1096);
	size_t len = cipher.size();
	ASSERT_EQ(CommUtil_sm2_encrypt(k.pub.data(), 64, plain.data(), plain.size(), cipher.data(),
				       &len),
		  COMMUTIL_OK);
	Bytes back(1000);
	size_t backLen = back.size();
	ASSERT_EQ(CommUtil_sm2_decrypt(k.priv.data(), 32, cipher.data(), len, back.data(), &backLen),
		  COMMUTIL_OK);
	EXPECT_EQ(back, plain);
}

TEST(CryptoSm2, OpensslToolFixturesVerifyAndDecrypt)
{
	auto f = loadFixture("sm2.txt");
	const Bytes &pub = f.at("public");
	const Bytes &msg = f.at("message");

	Bytes derived(64);
	size_t len = derived.size();
	ASSERT_EQ(CommUtil_ec_private2public_ex(COMMUTIL_CURVE_SM2, f.at("private").data(), 32,
						derived.data(), &len),
		  COMMUTIL_OK);
	EXPECT_EQ(derived, pub);

	EXPECT_EQ(verify(pub, Bytes(), msg, f.at("signature_default_id")), COMMUTIL_OK);
	EXPECT_EQ(verify(pub, f.at("other_id"), msg, f.at("signature_other_id")), COMMUTIL_OK);
	// A signature made under the other id fails under the default id.
	EXPECT_EQ(verify(pub, Bytes(), msg, f.at("signature_other_id")),
		  COMMUTIL_CRYPTO_FINAL_FAIL);
	/* The core check takes e = SM3(Z || M), computed outside the library. */
	EXPECT_EQ(CommUtil_sm2_verify_signature_core(pub.data(), 64,
						     f.at("digest_default_id").data(), 32,
						     f.at("signature_default_id").data(), 64),
		  COMMUTIL_OK);

	const Bytes &cipher = f.at("ciphertext");
	// The tool's ciphertext has to show the same 96-byte overhead as the library's own output.
	ASSERT_EQ(cipher.size(), 96 + f.at("plaintext").size());
	Bytes back(cipher.size());
	len = back.size();
	ASSERT_EQ(CommUtil_sm2_decrypt(f.at("private").data(), 32, cipher.data(), cipher.size(),
				       back.data(), &len),
		  COMMUTIL_OK);
	// back was sized to the whole ciphertext, so it is cut to the plaintext length the call
	// reports.
	back.resize(len);
	EXPECT_EQ(back, f.at("plaintext"));

	/* And our own signature with the tool's key verifies under its public key. */
	Bytes ours = sign(f.at("private"), Bytes(), msg);
	EXPECT_EQ(verify(pub, Bytes(), msg, ours), COMMUTIL_OK);
}

TEST(CryptoSm2, KeyGenerationOutputRules)
{
	Bytes pub(64, 0xEE), priv(32, 0xEE);
	// A public buffer one byte short is refused first: the length comes back as 64 and nothing is
	// written.
	size_t pubLen = 63, privLen = 32;
	EXPECT_EQ(CommUtil_sm2_genkey(pub.data(), &pubLen, priv.data(), &privLen),
		  COMMUTIL_BUFFER_TOO_SMALL);
	EXPECT_EQ(pubLen, 64u);
	EXPECT_EQ(pub[0], 0xEE);

	pubLen = 64;
	privLen = 31;
	// Now the private buffer is one short. Its length comes back as 32 and priv stays untouched.
	EXPECT_EQ(CommUtil_sm2_genkey(pub.data(), &pubLen, priv.data(), &privLen),
		  COMMUTIL_BUFFER_TOO_SMALL);
	EXPECT_EQ(privLen, 32u);
	EXPECT_EQ(priv[0], 0xEE);
	/* The public key was written before the private key was looked at. */
	EXPECT_NE(pub, Bytes(64, 0xEE));
	EXPECT_EQ(pubLen, 64u);

	KeyPair a = generate(), b = generate();
	// Two generated keys differ, so generation is not returning a fixed scalar.
	EXPECT_NE(a.priv, b.priv);
	/* The public key belongs to the private key. */
	Bytes derived(64);
	size_t len = derived.size();
	ASSERT_EQ(CommUtil_ec_private2public_ex(COMMUTIL_CURVE_SM2, a.priv.data(), 32,
						derived.data(), &len),
		  COMMUTIL_OK);
	EXPECT_EQ(derived, a.pub);
}
