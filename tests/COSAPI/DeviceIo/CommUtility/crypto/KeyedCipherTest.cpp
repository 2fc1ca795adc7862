/* The kept SM4-CBC key against the one-shot helper, whose results the
 * published vectors pin down. */
#include <gtest/gtest.h>

#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoKeyedCipher.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;
using cosapi::crypto::KeyedCipher;

namespace {

Bytes oneShot(const Bytes &key, const Bytes &iv, const Bytes &in, int encrypt)
{
	Bytes out(in.size() + 16);
	size_t len = 0;
	EXPECT_EQ(CommUtil_sm4_cbc(key.data(), iv.data(), in.data(), in.size(), out.data(), &len, 1,
				   encrypt),
		  COMMUTIL_OK);
	out.resize(len);
	return out;
}

Bytes kept(KeyedCipher &cipher, const Bytes &iv, const Bytes &in, int encrypt,
	   CommUtilRet *ret = nullptr)
{
	Bytes out(in.size() + 16);
	size_t len = 0;
	const CommUtilRet r = encrypt ? cipher.encrypt(iv.data(), in.data(), in.size(), out.data(), &len)
				      : cipher.decrypt(iv.data(), in.data(), in.size(), out.data(), &len);
	if (ret)
		*ret = r;
	else
		EXPECT_EQ(r, COMMUTIL_OK);
	out.resize(r == COMMUTIL_OK ? len : out.size());
	return out;
}

TEST(KeyedCipher, PublishedSm4CbcVector)
{
	auto cipher = KeyedCipher::sm4Cbc(fromHex("0123456789ABCDEFFEDCBA9876543210").data());
	ASSERT_TRUE(cipher);
	Bytes iv = fromHex("000102030405060708090A0B0C0D0E0F");
	Bytes plain = fromHex("AAAAAAAABBBBBBBBCCCCCCCCDDDDDDDDEEEEEEEEFFFFFFFFAAAAAAAABBBBBBBB");
	Bytes c = kept(*cipher, iv, plain, 1);
	ASSERT_EQ(c.size(), 48u); /* a whole padding block */
	EXPECT_EQ(toHex(Bytes(c.begin(), c.begin() + 32)),
		  toHex(fromHex("78ebb11cc40b0a48312aaeb2040244cb4cb7016951909226979b0d15dc6a8f6d")));
	EXPECT_EQ(kept(*cipher, iv, c, 0), plain);
}

/* Calls alternate directions and IVs on one object: each must give what a
 * fresh one-shot call gives, for every length around the block size. */
TEST(KeyedCipher, AgreesWithOneShotCallsAcrossLengthsAndIvs)
{
	Bytes key(16), ivA(16, 0x01), ivB(16, 0xF0);
	for (size_t i = 0; i < key.size(); ++i)
		key[i] = static_cast<unsigned char>(i * 29 + 7);
	auto cipher = KeyedCipher::sm4Cbc(key.data());
	ASSERT_TRUE(cipher);
	for (size_t n = 1; n <= 49; ++n) {
		SCOPED_TRACE("n=" + std::to_string(n));
		Bytes plain(n);
		for (size_t i = 0; i < n; ++i)
			plain[i] = static_cast<unsigned char>(i * 3 + n);
		const Bytes &iv = n % 2 ? ivA : ivB;
		Bytes c = kept(*cipher, iv, plain, 1);
		EXPECT_EQ(c, oneShot(key, iv, plain, 1));
		EXPECT_EQ(kept(*cipher, iv, c, 0), plain);
		EXPECT_EQ(kept(*cipher, iv, c, 0), oneShot(key, iv, c, 0));
	}
}

/* Ciphertexts whose padding is wrong, made with the one-shot helper and
 * padding off: refused, and the plain text is not left in the output. */
TEST(KeyedCipher, BadPaddingIsRefusedAndNotHandedBack)
{
	Bytes key(16, 0x33), iv(16, 0x44);
	auto cipher = KeyedCipher::sm4Cbc(key.data());
	ASSERT_TRUE(cipher);
	struct Case {
		const char *name;
		Bytes tail;
	} cases[] = {
		{"pad 0", {0x00}},
		{"pad 17", {0x11}},
		{"pad bytes differ", {0x02, 0x03, 0x03}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Bytes plain(32, 0x5A);
		std::copy(c.tail.begin(), c.tail.end(), plain.end() - c.tail.size());
		Bytes enc(48);
		size_t len = 0;
		ASSERT_EQ(CommUtil_sm4_cbc(key.data(), iv.data(), plain.data(), 32, enc.data(), &len, 0,
					   1),
			  COMMUTIL_OK);
		enc.resize(len);
		CommUtilRet ret = COMMUTIL_OK;
		Bytes out = kept(*cipher, iv, enc, 0, &ret);
		EXPECT_EQ(ret, COMMUTIL_CRYPTO_FINAL_FAIL);
		EXPECT_EQ(std::count(out.begin(), out.begin() + 32, 0x5A), 0);
	}
	CommUtilRet ret = COMMUTIL_OK;
	kept(*cipher, iv, Bytes(17, 1), 0, &ret);
	EXPECT_EQ(ret, COMMUTIL_CRYPTO_FINAL_FAIL);
	kept(*cipher, iv, Bytes(), 1, &ret);
	EXPECT_EQ(ret, COMMUTIL_ARGUMENTBAD);
	EXPECT_FALSE(KeyedCipher::sm4Cbc(nullptr));
	/* The refusals leave the object working. */
	Bytes plain(21, 0x42);
	Bytes c = kept(*cipher, iv, plain, 1);
	EXPECT_EQ(c, oneShot(key, iv, plain, 1));
	EXPECT_EQ(kept(*cipher, iv, c, 0), plain);
}

} /* namespace */
