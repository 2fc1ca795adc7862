/*
 * Unit tests for records of the command channel: BaseAPIEx's static context copies and its
 * defaults, CmdCryptParam's key and IV storage with its kept SM4-CBC cipher, and
 * ProtocalParam_WBFKey's defaults. Each test builds its own objects and shares only the
 * filledContext helper, so the tests run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoKeyedCipher.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

namespace {

// Gives every field a distinct non-zero value, so a copy that skips or swaps a field fails. The
// memset first leaves any field not set here at zero. The extra bytes run 0xA0, 0xA1, ..., so an
// offset copy also shows.
_cosDeviceContext filledContext()
{
	_cosDeviceContext c;
	std::memset(&c, 0, sizeof(c));
	c.mode = 3;
	c.option = 8;
	c.value = 0x1122334455667788ull;
	c.flag = 0x11;
	c.serial = { 115200, 1, 3, 2, 1 };
	c.hasTimeout = 1;
	c.timeout = 1500;
	c.flag2 = 0x22;
	c.hasLun = 1;
	c.lun = 7;
	for (unsigned i = 0; i < sizeof(c.extra); ++i)
		c.extra[i] = static_cast<uint8_t>(0xA0 + i);
	return c;
}

TEST(BaseAPIEx, InitDevctxCopiesEveryField)
{
	const _cosDeviceContext c = filledContext();
	_deviceContext d;
	// 0x5A in every byte makes a field that init_devctx leaves untouched visible, where a zero
	// could pass by chance.
	std::memset(&d, 0x5A, sizeof(d));
	EXPECT_EQ(BaseAPIEx::init_devctx(&c, &d), 0u);
	EXPECT_EQ(d.mode, 3u);
	EXPECT_EQ(d.option, 8u);
	EXPECT_EQ(d.value, 0x1122334455667788ull);
	EXPECT_EQ(d.flag, 0x11);
	EXPECT_EQ(d.serial.baudRate, 115200u);
	EXPECT_EQ(d.serial.flowControl, 1);
	EXPECT_EQ(d.serial.dataBits, 3);
	EXPECT_EQ(d.serial.parity, 2);
	EXPECT_EQ(d.serial.stopBits, 1);
	EXPECT_EQ(d.hasTimeout, 1);
	EXPECT_EQ(d.timeout, 1500u);
	EXPECT_EQ(d.flag2, 0x22);
	EXPECT_EQ(d.hasLun, 1);
	EXPECT_EQ(d.lun, 7u);
	EXPECT_EQ(0, std::memcmp(d.extra, c.extra, sizeof(d.extra)));
}

TEST(BaseAPIEx, InitDevctxNullCases)
{
	_deviceContext d;
	std::memset(&d, 0x5A, sizeof(d));
	// A null source still returns 0 and clears the whole destination, checked byte for byte
	// against zeros. A null destination is the only case here that returns an error code.
	EXPECT_EQ(BaseAPIEx::init_devctx(nullptr, &d), 0u);
	const std::vector<unsigned char> zero(sizeof(d), 0);
	EXPECT_EQ(0, std::memcmp(&d, zero.data(), sizeof(d)));
	const _cosDeviceContext c = filledContext();
	EXPECT_EQ(BaseAPIEx::init_devctx(&c, nullptr), 0x80000002u);
}

TEST(BaseAPIEx, InitCosctx)
{
	const _cosDeviceContext c = filledContext();
	_cosDeviceContext copy;
	EXPECT_EQ(BaseAPIEx::init_cosctx(&c, &copy), 0u);
	EXPECT_EQ(0, std::memcmp(&copy, &c, sizeof(c)));
	// A null source resets the copy as well: timeout and hasLun, set by filledContext, read 0
	// afterwards.
	EXPECT_EQ(BaseAPIEx::init_cosctx(nullptr, &copy), 0u);
	EXPECT_EQ(copy.timeout, 0u);
	EXPECT_EQ(copy.hasLun, 0);
	EXPECT_EQ(BaseAPIEx::init_cosctx(&c, nullptr), 0x80000002u);
}

TEST(BaseAPIEx, BaseHasNoLockAndNoFraming)
{
	BaseAPIEx base;
	const unsigned char path[] = "/dev/ttyUSB0";
	// The length passed leaves out the terminating zero: 13 bytes of storage, 12 of path.
	EXPECT_EQ(base.initCommunicateMutex(path, sizeof(path) - 1), 0u);
	EXPECT_EQ(base.getProtocal(), nullptr);
}

TEST(CmdCryptParam, SetSymmKey)
{
	CmdCryptParam p;
	const std::vector<unsigned char> key(16, 0x11), iv(16, 0x22);
	EXPECT_EQ(p.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, key.data(), 16, iv.data(), 16), 0u);
	EXPECT_EQ(p.getKeyLength(), 16u);
	EXPECT_EQ(p.getKey()[15], 0x11);
	// Byte 15 is the last key byte and byte 16 reads 0, so the buffer reaches past the key and is
	// zero beyond it.
	EXPECT_EQ(p.getKey()[16], 0x00);

	/* A missing key keeps the old one; the IV, algorithm and mode change. */
	const std::vector<unsigned char> iv2(16, 0x33);
	EXPECT_EQ(p.setSymmKey(CMDCRYPT_ALG_AES, CMDCRYPT_MODE_ECB, nullptr, 0, iv2.data(), 16), 0u);
	EXPECT_EQ(p.getKey()[0], 0x11);
	EXPECT_EQ(p.getIv()[0], 0x33);
	EXPECT_EQ(p.getAlgorithm(), CMDCRYPT_ALG_AES);
	EXPECT_EQ(p.getMode(), CMDCRYPT_MODE_ECB);

	/* Above 128 bytes: DATA_LEN_ERROR and the key stays. */
	const std::vector<unsigned char> huge(129, 0x44);
	EXPECT_EQ(p.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, huge.data(), 129, nullptr, 0),
		  0x80000035u);
	EXPECT_EQ(p.getKey()[0], 0x11);
	EXPECT_EQ(p.getKeyLength(), 16u);
	// The refused call still moved the algorithm from AES back to SM4, so on this error only the
	// key and its length are kept.
	EXPECT_EQ(p.getAlgorithm(), CMDCRYPT_ALG_SM4);
	// An IV of 129 bytes is refused the same way: the IV and its length of 16 stay.
	EXPECT_EQ(p.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, nullptr, 0, huge.data(), 129),
		  0x80000035u);
	EXPECT_EQ(p.getIv()[0], 0x33);
	EXPECT_EQ(p.getIvLength(), 16u);
	// 128 bytes is the largest length accepted.
	EXPECT_EQ(p.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, huge.data(), 128, nullptr, 0), 0u);
	EXPECT_EQ(p.getKeyLength(), 128u);
}

TEST(CmdCryptParam, EverySetClearsWhatTheLastKeyLeft)
{
	CmdCryptParam p;
	const std::vector<unsigned char> longKey(32, 0xAA), longIv(32, 0xBB);
	ASSERT_EQ(p.setSymmKey(CMDCRYPT_ALG_AES, CMDCRYPT_MODE_CBC, longKey.data(), 32,
			       longIv.data(), 32),
		  0u);
	const std::vector<unsigned char> key(8, 0x11), iv(8, 0x22);
	ASSERT_EQ(p.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, key.data(), 8, iv.data(), 8), 0u);

	// The whole kBufferSize span is compared: the 8-byte key then zeros, with none of the 0xAA or
	// 0xBB bytes that the 32-byte set left behind.
	std::vector<unsigned char> expectedKey(CmdCryptParam::kBufferSize, 0x00);
	std::fill(expectedKey.begin(), expectedKey.begin() + 8, 0x11);
	std::vector<unsigned char> expectedIv(CmdCryptParam::kBufferSize, 0x00);
	std::fill(expectedIv.begin(), expectedIv.begin() + 8, 0x22);
	EXPECT_EQ(std::vector<unsigned char>(p.getKey(), p.getKey() + CmdCryptParam::kBufferSize),
		  expectedKey);
	EXPECT_EQ(std::vector<unsigned char>(p.getIv(), p.getIv() + CmdCryptParam::kBufferSize),
		  expectedIv);
}

TEST(CmdCryptParam, BuffersOnlyWhenMade)
{
	CmdCryptParam p;
	// Before allocateBuffers or any set, both getters return null. Afterwards the key buffer
	// exists with a length of 0.
	EXPECT_EQ(p.getKey(), nullptr);
	EXPECT_EQ(p.getIv(), nullptr);
	p.allocateBuffers();
	ASSERT_NE(p.getKey(), nullptr);
	EXPECT_EQ(p.getKeyLength(), 0u);
}

/* The kept cipher follows the record's key: a new key gives a new
 * cipher, never the one made for the old key. */
TEST(CmdCryptParam, KeptCipherFollowsTheKey)
{
	CmdCryptParam p;
	EXPECT_FALSE(p.sm4Cbc());
	const std::vector<unsigned char> iv(16, 0x01), plain(20, 0x77);
	// Reference ciphertext from the one-shot CommUtil_sm4_cbc call with the given key. The output
	// has room for one block beyond the 20 plain bytes.
	auto encryptOnce = [&](const std::vector<unsigned char> &key) {
		std::vector<unsigned char> out(plain.size() + 16);
		size_t len = 0;
		EXPECT_EQ(CommUtil_sm4_cbc(key.data(), iv.data(), plain.data(), plain.size(),
					   out.data(), &len, 1, 1),
			  COMMUTIL_OK);
		out.resize(len);
		return out;
	};
	auto encryptKept = [&] {
		std::vector<unsigned char> out(plain.size() + 16);
		size_t len = 0;
		// sm4Cbc tests false while the record holds no usable SM4 key, so the lambda returns the
		// zero buffer and the equality check fails.
		auto cipher = p.sm4Cbc();
		EXPECT_TRUE(cipher);
		if (!cipher)
			return out;
		EXPECT_EQ(cipher->encrypt(iv.data(), plain.data(), plain.size(), out.data(), &len),
			  COMMUTIL_OK);
		out.resize(len);
		return out;
	};
	const std::vector<unsigned char> keyA(16, 0xA1), keyB(16, 0xB2), longKey(32, 0xC3);
	ASSERT_EQ(p.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, keyA.data(), keyA.size(),
			       iv.data(), iv.size()),
		  COS_OK);
	EXPECT_EQ(encryptKept(), encryptOnce(keyA));
	// A null IV keeps the IV of 0x01 bytes, so only the key differs and the result must match
	// keyB's one-shot output.
	ASSERT_EQ(p.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, keyB.data(), keyB.size(),
			       nullptr, 0),
		  COS_OK);
	EXPECT_EQ(encryptKept(), encryptOnce(keyB));
	/* Not an SM4 key length: no cipher. */
	ASSERT_EQ(p.setSymmKey(CMDCRYPT_ALG_AES, CMDCRYPT_MODE_CBC, longKey.data(), longKey.size(),
			       nullptr, 0),
		  COS_OK);
	EXPECT_FALSE(p.sm4Cbc());
}

TEST(ProtocalParamWBFKey, Defaults)
{
	ProtocalParam_WBFKey p;
	// The send and receive prefixes hold the same five bytes by default.
	const std::vector<unsigned char> tag = { 'K', 'R', 'V', 'N', 0xC0 };
	EXPECT_EQ(p.sendPrefix, tag);
	EXPECT_EQ(p.recvPrefix, tag);
	EXPECT_EQ(p.delayAfterWrite, 0);
}

} /* namespace */
