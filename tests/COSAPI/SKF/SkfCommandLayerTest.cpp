/* The SKF command layer's wire bytes, secure messaging, reply checks and the
 * lengths it refuses before anything is sent, against the simulated key
 * over the real vendor-class USB adapter. Expected bytes are literals or
 * the tests' own OpenSSL computations. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "COSAPI/SKF/SKFAPI_SKFSerial.h"
#include "COSAPI/SKF/SKFAPI_SKFUKey.h"
#include "COSAPI/SKF/SkfKeyBench.h"
#include "COSAPI/SKF/SkfTestCrypto.h"

namespace {

using skftest::hex;
using skftest::SkfKeyBench;
using Bytes = SkfKeyBench::Bytes;

const Bytes kKey = hex("000102030405060708090A0B0C0D0E0F");

Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

/* ---- host-side command encryption ---- */

struct EncryptCase {
	const char *name;
	uint32_t alg;
	size_t dataLength;
	bool raw;
	COSRet expected;
	size_t outLength;
	const char *plain; /* the plaintext the cipher must have seen */
};

TEST(SkfEncryptCmd, FramesAndEncrypts)
{
	SkfKeyBench bench;
	const Bytes data = hex("1112131415161718191A1B1C1D1E1F20");
	const std::vector<EncryptCase> cases = {
		{ "eight bytes framed", 0x401, 8, false, COS_OK, 16,
		  "0800 1112131415161718 80 0000000000" },
		{ "fourteen bytes need two blocks", 0x401, 14, false, COS_OK, 32,
		  "0E00 1112131415161718191A1B1C1D1E 80 000000000000000000000000000000" },
		{ "raw block", 0x401, 16, true, COS_OK, 16, "1112131415161718191A1B1C1D1E1F20" },
		{ "SM4 MAC has a block length but no cipher", 0x410, 8, false, COS_NOT_SUPPORTED, 0,
		  "" },
		{ "SM1 is the key's", 0x101, 8, false, COS_NOT_SUPPORTED, 0, "" },
		{ "CBC without an IV", 0x402, 8, false, COS_ARGUMENTBAD, 0, "" },
		{ "unknown algorithm", 0x801, 8, false, COS_ARGUMENTBAD, 0, "" },
	};
	for (const EncryptCase &t : cases) {
		SCOPED_TRACE(t.name);
		Bytes out(64);
		size_t outLength = out.size();
		EXPECT_EQ(bench.skf.encryptCmd(nullptr, nullptr, t.alg, kKey.data(), kKey.size(),
					       nullptr, 0, data.data(), t.dataLength, out.data(),
					       &outLength, t.raw),
			  t.expected);
		if (t.expected != COS_OK)
			continue;
		ASSERT_EQ(outLength, t.outLength);
		out.resize(outLength);
		EXPECT_EQ(out, skftest::sm4(false, kKey, {}, hex(t.plain)));
	}
	EXPECT_EQ(bench.sent(), 0u);
}

TEST(SkfEncryptCmd, SizeQueryAndShortBuffer)
{
	SkfKeyBench bench;
	const Bytes data(14, 0x55);
	size_t length = 0;
	EXPECT_EQ(bench.skf.encryptCmd(nullptr, nullptr, 0x401, kKey.data(), 16, nullptr, 0,
				       data.data(), data.size(), nullptr, &length, false),
		  COS_OK);
	EXPECT_EQ(length, 32u);
	Bytes out(31);
	length = out.size();
	EXPECT_EQ(bench.skf.encryptCmd(nullptr, nullptr, 0x401, kKey.data(), 16, nullptr, 0,
				       data.data(), data.size(), out.data(), &length, false),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 32u);
}

/* ---- secure-messaging MAC ---- */

TEST(SkfDoCmdMAC, MacOfASerializedCommand)
{
	SkfKeyBench bench;
	const Bytes challenge = hex("A1A2A3A4A5A6A7A8");
	Bytes data(34);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<uint8_t>(i);
	Bytes apdu = hex("8416000100 0022");
	apdu.insert(apdu.end(), data.begin(), data.end());

	size_t macLength = 0;
	EXPECT_EQ(bench.skf.doCmdMAC(bench.h(), bench.c(), 0x402, kKey.data(), 16, apdu.data(),
				     apdu.size(), nullptr, &macLength),
		  COS_OK);
	EXPECT_EQ(macLength, 4u);
	EXPECT_EQ(bench.sent(), 0u) << "a length query sends nothing";

	bench.answerNext(challenge);
	Bytes mac(4);
	macLength = mac.size();
	ASSERT_EQ(bench.skf.doCmdMAC(bench.h(), bench.c(), 0x402, kKey.data(), 16, apdu.data(),
				     apdu.size(), mac.data(), &macLength),
		  COS_OK);
	EXPECT_EQ(bench.last(), hex("80500000000008"));

	/* 84 16 00 01 00 00 26, the 34 bytes, 80, six zeros; IV = challenge, zeros. */
	Bytes input = hex("8416000100 0026");
	input.insert(input.end(), data.begin(), data.end());
	input.push_back(0x80);
	input.resize(48, 0);
	Bytes iv = challenge;
	iv.resize(16, 0);
	const Bytes cbc = skftest::sm4(true, kKey, iv, input);
	EXPECT_EQ(mac, Bytes(cbc.end() - 16, cbc.end() - 12));
}

/* ---- the bytes of the commands ---- */

struct WireCase {
	const char *name;
	std::function<COSRet(SkfKeyBench &)> call;
	const char *apdu;
};

TEST(SkfCommandLayer, CommandBytes)
{
	const Bytes key16(16, 0x5C);
	const Bytes data32(32, 0x33);
	const Bytes id16(16, 0x49);
	const std::vector<WireCase> cases = {
		{ "genECCKeyPair",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.genECCKeyPair(b.h(), b.c(), 1, 2, 256, nullptr, &n);
		  },
		  "80700000 000008 0001000200000100 0000" },
		{ "eccSignData, digest form",
		  [&](SkfKeyBench &b) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  return b.skf.eccSignData(b.h(), b.c(), 1, 2, 2, nullptr, 0, data32.data(),
						   data32.size(), &bits, nullptr, &n);
		  },
		  "80740200 000024 00010002 3333333333333333333333333333333333333333333333333333333333333333 0000" },
		{ "eccSignData, with signer id",
		  [&](SkfKeyBench &b) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  return b.skf.eccSignData(b.h(), b.c(), 1, 2, 1, id16.data(), id16.size(),
						   data32.data(), data32.size(), &bits, nullptr, &n);
		  },
		  "80740100 000038 00010002 00000010 49494949494949494949494949494949 "
		  "3333333333333333333333333333333333333333333333333333333333333333 0000" },
		{ "encryptInit",
		  [](SkfKeyBench &b) {
			  return b.skf.encryptInit(b.h(), b.c(), 1, 2, 3, 0x402, nullptr, 0, 1, 0);
		  },
		  "80A40000 000014 000100020003 00000402 0000 00000001 00000000" },
		{ "encryptInit, any padding type is one flag",
		  [](SkfKeyBench &b) {
			  return b.skf.encryptInit(b.h(), b.c(), 1, 2, 3, 0x402, nullptr, 0, 5, 0);
		  },
		  "80A40000 000014 000100020003 00000402 0000 00000001 00000000" },
		{ "destroySessionKey",
		  [](SkfKeyBench &b) { return b.skf.destroySessionKey(b.h(), b.c(), 1, 2, 3); },
		  "80C40000 000006 000100020003 0000" },
		{ "digestInit without a key",
		  [](SkfKeyBench &b) {
			  return b.skf.digestInit(b.h(), b.c(), 4, 0, nullptr, 0, nullptr, 0);
		  },
		  "80B40003 000000" },
		{ "digestFinal without input",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.digestFinal(b.h(), b.c(), 1, nullptr, 0, nullptr, &n);
		  },
		  "80BA0000 000000" },
		{ "setSymmKey",
		  [&](SkfKeyBench &b) {
			  uint16_t id = 0;
			  return b.skf.setSymmKey(b.h(), b.c(), 1, 2, 0x401, key16.data(), key16.size(),
						  &id);
		  },
		  "808C0000 000018 00010002 00000401 5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C 0002" },
		{ "importSymmKey",
		  [&](SkfKeyBench &b) {
			  uint16_t id = 0;
			  return b.skf.importSymmKey(b.h(), b.c(), 1, 2, 0x401, key16.data(),
						     key16.size(), &id);
		  },
		  "80A20000 00001C 00010002 00000401 00000010 5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C 0002" },
		{ "macFinal without input",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.macFinal(b.h(), b.c(), 1, 2, 3, nullptr, 0, nullptr, &n);
		  },
		  "80C20000 000006 000100020003 0010" },
		{ "genExtRSAKey",
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_RSAPRIVATEKEYBLOB key;
			  return b.skf.genExtRSAKey(b.h(), b.c(), 1024, &key);
		  },
		  "80520000 000002 0400 0484" },
		{ "genRSAKeyPair",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.genRSAKeyPair(b.h(), b.c(), 1, 2, 2048, nullptr, &n);
		  },
		  "80540000 000006 000100020800 0000" },
		{ "clearSecureState",
		  [](SkfKeyBench &b) { return b.skf.clearSecureState(b.h(), b.c(), 0x1234); },
		  "801C0000 000002 1234" },
		{ "devAuth takes P2 from the family bit, SM1 first",
		  [&](SkfKeyBench &b) { return b.skf.devAuth(b.h(), b.c(), 0x501, key16.data(), 1); },
		  "80100002 000001 5C" },
	};
	for (const WireCase &t : cases) {
		SCOPED_TRACE(t.name);
		SkfKeyBench bench;
		bench.answerNext({}, 0x6A88);
		t.call(bench);
		ASSERT_EQ(bench.sent(), 1u);
		EXPECT_EQ(bench.last(), hex(t.apdu));
	}
}

TEST(SkfCommandLayer, VerifyPinProvesTheChallenge)
{
	SkfKeyBench bench;
	const Bytes challenge = hex("0102030405060708");
	bench.answerNext(challenge);
	const std::string pin = "123456";
	bench.skf.verifyPin(bench.h(), bench.c(), 1, 0x0007,
			    reinterpret_cast<const unsigned char *>(pin.data()), pin.size());
	const auto apdus = bench.server.received();
	ASSERT_EQ(apdus.size(), 2u);
	EXPECT_EQ(apdus[0], hex("80500000000008"));
	/* PIN key: SHA-1 of the PIN padded to 16 bytes, first 16 bytes. */
	Bytes block(pin.begin(), pin.end());
	block.resize(16, 0);
	Bytes key = skftest::digest(EVP_sha1(), block);
	key.resize(16);
	const Bytes proof = skftest::sm4(false, key, {}, hex("0800 0102030405060708 80 0000000000"));
	Bytes expected = hex("80180001 000012 0007");
	expected.insert(expected.end(), proof.begin(), proof.end());
	EXPECT_EQ(apdus[1], expected);
}

TEST(SkfCommandLayer, PinsWithTrailingZerosShareTheirKey)
{
	unsigned char a[16], b[16];
	const unsigned char pin[16] = { '1', '2', '3', '4', '5', '6' };
	ASSERT_EQ(SKFAPIBase::pinKey(pin, 6, a), COS_OK);
	ASSERT_EQ(SKFAPIBase::pinKey(pin, 16, b), COS_OK);
	EXPECT_EQ(0, std::memcmp(a, b, 16));
}

/* ---- chunked files ---- */

TEST(SkfCommandLayer, FileTransfersInChunks)
{
	SkfKeyBench bench;
	const uint16_t app = 1;
	const Bytes name = skftest::bytesOf("0123456789");
	Bytes data(10000);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<uint8_t>(i ^ 0x5A);
	/* Every write chunk is answered 90 00 by a stand-in. */
	size_t chunk = 0;
	std::function<void()> arm = [&]() {
		bench.server.overrideNext([&](const cosapi::sim::SkfApduServer::Apdu &) {
			if (++chunk < 3)
				arm();
			return cosapi::sim::SkfKeyModel::Reply{};
		});
	};
	arm();
	ASSERT_EQ(bench.skf.writeFile(bench.h(), bench.c(), app, 0, name.data(), name.size(),
				      data.data(), data.size()),
		  COS_OK);
	auto apdus = bench.server.received();
	ASSERT_EQ(apdus.size(), 3u);
	const size_t lengths[3] = { 4076, 4076, 1848 };
	const size_t offsets[3] = { 0, 4076, 8152 };
	for (size_t i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		const Bytes &a = apdus[i];
		ASSERT_EQ(a.size(), 7 + 8 + name.size() + lengths[i]);
		EXPECT_EQ(Bytes(a.begin(), a.begin() + 4), hex("803A0000"));
		EXPECT_EQ((a[5] << 8) | a[6], int(8 + name.size() + lengths[i]));
		EXPECT_EQ((a[9] << 8) | a[10], int(offsets[i]));
		EXPECT_EQ((a[11] << 8) | a[12], int(name.size()));
		EXPECT_EQ((a[23] << 8) | a[24], int(lengths[i]));
		EXPECT_EQ(Bytes(a.begin() + 25, a.end()),
			  Bytes(data.begin() + offsets[i], data.begin() + offsets[i] + lengths[i]));
	}

	/* Reads: chunk lengths 4096, 4096, 1808 at 0, 4096, 8192, each with Le 27 10. */
	bench.server.clearReceived();
	size_t served = 0;
	std::function<void()> serve = [&]() {
		bench.server.overrideNext([&](const cosapi::sim::SkfApduServer::Apdu &a) {
			const size_t offset = (a.data[2] << 8) | a.data[3];
			const size_t length = (a.data[4] << 8) | a.data[5];
			if (++served < 3)
				serve();
			cosapi::sim::SkfKeyModel::Reply r;
			r.data.assign(data.begin() + offset, data.begin() + offset + length);
			return r;
		});
	};
	serve();
	Bytes back(data.size());
	size_t backLength = back.size();
	ASSERT_EQ(bench.skf.readFile(bench.h(), bench.c(), app, 0, data.size(), name.data(),
				     name.size(), back.data(), &backLength),
		  COS_OK);
	EXPECT_EQ(back, data);
	apdus = bench.server.received();
	ASSERT_EQ(apdus.size(), 3u);
	const size_t readLengths[3] = { 4096, 4096, 1808 };
	for (size_t i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		const Bytes &a = apdus[i];
		EXPECT_EQ((a[9] << 8) | a[10], int(i * 4096));
		EXPECT_EQ((a[11] << 8) | a[12], int(readLengths[i]));
		EXPECT_EQ(Bytes(a.end() - 2, a.end()), hex("2710"));
	}
}

/* ---- replies the layer refuses ---- */

struct ReplyCase {
	const char *name;
	Bytes reply;
	std::function<COSRet(SkfKeyBench &)> call;
	COSRet expected;
};

TEST(SkfCommandLayer, ReplyLengthsAreChecked)
{
	const std::vector<ReplyCase> cases = {
		{ "PIN information of 2 bytes", hex("0302"),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_PinInfo info{ 9, 9, 9 };
			  const COSRet r = b.skf.getPinInfo(b.h(), b.c(), 1, 1, &info);
			  EXPECT_EQ(info.maxRetryCount, 9);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "PIN information of 4 bytes", hex("03020100"),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_PinInfo info;
			  return b.skf.getPinInfo(b.h(), b.c(), 1, 1, &info);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "application opening of 9 bytes", Bytes(9, 1),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_AppOpenInfo info;
			  return b.skf.openApplication(b.h(), b.c(), reinterpret_cast<const unsigned char *>("A"), 1, &info);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "application opening of 11 bytes", Bytes(11, 1),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_AppOpenInfo info;
			  return b.skf.openApplication(b.h(), b.c(), reinterpret_cast<const unsigned char *>("A"), 1, &info);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "container id of 1 byte", hex("07"),
		  [](SkfKeyBench &b) {
			  uint16_t id = 0xBEEF;
			  const COSRet r = b.skf.createContainer(b.h(), b.c(), 1, reinterpret_cast<const unsigned char *>("C"), 1, &id);
			  EXPECT_EQ(id, 0xBEEF);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "container information of 10 bytes", Bytes(10, 0),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_ContainerInfo info;
			  return b.skf.getContainerInfo(b.h(), b.c(), 1, reinterpret_cast<const unsigned char *>("C"), 1, &info);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "empty container list", {},
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.enumContainer(b.h(), b.c(), 1, nullptr, &n);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "certificate longer than the reply", hex("00000010 0102"),
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.exportCertificate(b.h(), b.c(), 1, 2, 1, nullptr, &n);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "public key of an unknown form", cat(hex("00000100"), Bytes(65, 1)),
		  [](SkfKeyBench &b) {
			  unsigned char form = 7;
			  uint32_t bits = 0;
			  size_t n = 0;
			  const COSRet r = b.skf.exportPublicKey(b.h(), b.c(), 1, 2, 1, &form, &bits, nullptr, &n);
			  EXPECT_EQ(bits, 256u);
			  EXPECT_EQ(form, 7);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "signature one byte short", cat(hex("00000100"), Bytes(63, 1)),
		  [](SkfKeyBench &b) {
			  const unsigned char data[32] = {};
			  uint32_t bits = 0;
			  size_t n = 0;
			  const COSRet r = b.skf.eccSignData(b.h(), b.c(), 1, 2, 2, nullptr, 0, data, 32, &bits, nullptr, &n);
			  EXPECT_EQ(bits, 256u);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "public key of 63 bytes", Bytes(63, 1),
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.genECCKeyPair(b.h(), b.c(), 1, 2, 256, nullptr, &n);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "cipher announcing more C2 than came", cat(cat(cat(hex("00000100"), Bytes(96, 2)), hex("00000020")), Bytes(16, 3)),
		  [](SkfKeyBench &b) {
			  const unsigned char key[64] = {};
			  uint32_t bits = 0;
			  size_t n = 0;
			  return b.skf.extECCEncrypt(b.h(), b.c(), 256, key, 64, key, 16, &bits, nullptr, &n);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "session key id of 1 byte", hex("07"),
		  [](SkfKeyBench &b) {
			  const unsigned char key[16] = {};
			  uint16_t id = 0;
			  return b.skf.setSymmKey(b.h(), b.c(), 1, 2, 0x401, key, 16, &id);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "RSA key pair cut short", Bytes(579, 1),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_RSAPRIVATEKEYBLOB key;
			  std::memset(&key, 0xEE, sizeof(key));
			  const COSRet r = b.skf.genExtRSAKey(b.h(), b.c(), 1024, &key);
			  EXPECT_EQ(key.bitLen, 0xEEEEEEEEu);
			  return r;
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "device information cut short", Bytes(200, 1),
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_DevInfo info;
			  return b.skf.getDevInfo(b.h(), b.c(), &info);
		  },
		  COS_RECEIVE_DATA_INVALID },
		{ "random bytes fewer than asked", Bytes(8, 1),
		  [](SkfKeyBench &b) {
			  unsigned char out[16];
			  return b.skf.genRandom(b.h(), b.c(), out, sizeof(out));
		  },
		  COS_RECEIVE_DATA_INVALID },
	};
	for (const ReplyCase &t : cases) {
		SCOPED_TRACE(t.name);
		SkfKeyBench bench;
		bench.answerNext(t.reply);
		EXPECT_EQ(t.call(bench), t.expected);
	}
}

TEST(SkfCommandLayer, RepliesAreTakenApart)
{
	SkfKeyBench bench;
	bench.answerNext(hex("0200000100 00000000 01 00"));
	_COSAPI_SKF_ContainerInfo info;
	const unsigned char name[] = "C";
	ASSERT_EQ(bench.skf.getContainerInfo(bench.h(), bench.c(), 1, name, 1, &info), COS_OK);
	/* The record is packed: its fields are read by value. */
	const uint8_t type = info.type, value3 = info.value3, value4 = info.value4;
	const uint32_t value1 = info.value1, value2 = info.value2;
	EXPECT_EQ(type, 2);
	EXPECT_EQ(value1, 256u);
	EXPECT_EQ(value2, 0u);
	EXPECT_EQ(value3, 1);
	EXPECT_EQ(value4, 0);

	/* Cipher reply: bit length, C1, hash, C2 length, C2 and the key id. */
	Bytes reply = hex("00000100");
	reply.insert(reply.end(), 64, 0xC1);
	reply.insert(reply.end(), 32, 0x4A);
	const Bytes c2 = hex("00000010");
	reply.insert(reply.end(), c2.begin(), c2.end());
	reply.insert(reply.end(), 16, 0xC2);
	reply.push_back(0x00);
	reply.push_back(0x05);
	bench.answerNext(reply);
	const unsigned char key[64] = {};
	uint32_t bits = 0;
	uint16_t keyId = 0;
	size_t length = 0;
	ASSERT_EQ(bench.skf.eccExportSessionKey(bench.h(), bench.c(), 1, 2, 0x401, key, 64, 256,
						&bits, nullptr, &length, &keyId),
		  COS_OK);
	EXPECT_EQ(bits, 256u);
	EXPECT_EQ(keyId, 5);
	EXPECT_EQ(length, 112u);

	/* Agreement: temporary key and agreement id 42. */
	Bytes agreement = hex("00000100");
	agreement.insert(agreement.end(), 64, 0x7E);
	const Bytes idBytes = hex("0000002A");
	agreement.insert(agreement.end(), idBytes.begin(), idBytes.end());
	bench.answerNext(agreement);
	uint32_t agreementId = 0;
	Bytes temp(64);
	length = temp.size();
	const unsigned char signer[16] = {};
	ASSERT_EQ(bench.skf.generateAgreementDataWithECC(bench.h(), bench.c(), 1, 2, 0x401, signer,
							 16, &bits, temp.data(), &length,
							 &agreementId),
		  COS_OK);
	EXPECT_EQ(agreementId, 42u);
	EXPECT_EQ(temp, Bytes(64, 0x7E));

	/* An empty application list is one zero byte. */
	bench.answerNext({});
	Bytes names(4, 0xFF);
	length = names.size();
	ASSERT_EQ(bench.skf.enumApplication(bench.h(), bench.c(), names.data(), &length), COS_OK);
	EXPECT_EQ(length, 1u);
	EXPECT_EQ(names[0], 0);
}

/* ---- refused before anything is sent ---- */

struct RefusalCase {
	const char *name;
	std::function<COSRet(SkfKeyBench &)> call;
	COSRet expected;
};

TEST(SkfCommandLayer, RefusedBeforeSending)
{
	static const Bytes big(70000, 0x42);
	static const Bytes pin17(17, '1');
	const std::vector<RefusalCase> cases = {
		{ "PIN over its block",
		  [](SkfKeyBench &b) {
			  return b.skf.verifyPin(b.h(), b.c(), 1, 1, pin17.data(), pin17.size());
		  },
		  COS_DATA_LEN_ERROR },
		{ "new PIN over its block",
		  [](SkfKeyBench &b) {
			  return b.skf.changePin(b.h(), b.c(), 1, 1, pin17.data(), 6, pin17.data(),
						 pin17.size());
		  },
		  COS_DATA_LEN_ERROR },
		{ "PIN type 2",
		  [](SkfKeyBench &b) {
			  return b.skf.verifyPin(b.h(), b.c(), 2, 1, pin17.data(), 6);
		  },
		  COS_ARGUMENTBAD },
		{ "label of 33 bytes",
		  [](SkfKeyBench &b) { return b.skf.setLabel(b.h(), b.c(), big.data(), 33); },
		  COS_DATA_LEN_ERROR },
		{ "read beyond the 64 KiB the offsets address",
		  [](SkfKeyBench &b) {
			  Bytes out(10000);
			  size_t n = out.size();
			  return b.skf.readFile(b.h(), b.c(), 1, 60000, 10000,
						reinterpret_cast<const unsigned char *>("F"), 1,
						out.data(), &n);
		  },
		  COS_DATA_LEN_ERROR },
		{ "write beyond the 64 KiB the offsets address",
		  [](SkfKeyBench &b) {
			  return b.skf.writeFile(b.h(), b.c(), 1, 65000, reinterpret_cast<const unsigned char *>("F"), 1, big.data(), 1000);
		  },
		  COS_DATA_LEN_ERROR },
		{ "file name leaving no room for data",
		  [](SkfKeyBench &b) {
			  return b.skf.writeFile(b.h(), b.c(), 1, 0, big.data(), 4086, big.data(), 10);
		  },
		  COS_DATA_LEN_ERROR },
		{ "ECC cipher block shorter than its header",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.extECCDecrypt(b.h(), b.c(), 256, big.data(), 32, big.data(), 95,
						     nullptr, &n);
		  },
		  COS_DATA_LEN_ERROR },
		{ "wrapped session key shorter than its header",
		  [](SkfKeyBench &b) {
			  uint16_t id = 0;
			  return b.skf.importSessionKey(b.h(), b.c(), 1, 2, 0x401, 1, 256, big.data(),
							95, &id);
		  },
		  COS_DATA_LEN_ERROR },
		{ "RSA key over 2,048 bits",
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_RSAPRIVATEKEYBLOB key;
			  return b.skf.genExtRSAKey(b.h(), b.c(), 4096, &key);
		  },
		  COS_DATA_LEN_ERROR },
		{ "RSA record over 2,048 bits",
		  [](SkfKeyBench &b) {
			  _COSAPI_SKF_RSAPRIVATEKEYBLOB key;
			  std::memset(&key, 0, sizeof(key));
			  key.bitLen = 4096;
			  size_t n = 0;
			  return b.skf.extRSAPriKeyOperation(b.h(), b.c(), &key, big.data(), 16,
							     nullptr, &n);
		  },
		  COS_DATA_LEN_ERROR },
		{ "data over 65,535 bytes",
		  [](SkfKeyBench &b) {
			  return b.skf.digestUpdate(b.h(), b.c(), big.data(), big.size());
		  },
		  COS_DATA_LEN_ERROR },
		{ "certificate over 65,535 bytes",
		  [](SkfKeyBench &b) {
			  return b.skf.importCertificate(b.h(), b.c(), 1, 2, 1, big.data(), big.size());
		  },
		  COS_DATA_LEN_ERROR },
		{ "container name of 65 bytes",
		  [](SkfKeyBench &b) {
			  uint16_t id = 0;
			  return b.skf.createContainer(b.h(), b.c(), 1, big.data(), 65, &id);
		  },
		  COS_ARGUMENTBAD },
		{ "signature of the wrong length",
		  [](SkfKeyBench &b) {
			  return b.skf.RSAVerify(b.h(), b.c(), 0, 4, 1024, big.data(), 132, big.data(),
						 32, big.data(), 127);
		  },
		  COS_ARGUMENTBAD },
		{ "hash identifier 3",
		  [](SkfKeyBench &b) {
			  size_t n = 0;
			  return b.skf.RSASignData(b.h(), b.c(), 1, 2, 0, 3, big.data(), 32, nullptr,
						   &n);
		  },
		  COS_ARGUMENTBAD },
		{ "sign type 3",
		  [](SkfKeyBench &b) {
			  uint32_t bits = 0;
			  size_t n = 0;
			  return b.skf.eccSignData(b.h(), b.c(), 1, 2, 3, nullptr, 0, big.data(), 32,
						   &bits, nullptr, &n);
		  },
		  COS_ARGUMENTBAD },
		{ "device-key change with CBC and no IV",
		  [](SkfKeyBench &b) {
			  return b.skf.changeDevAuthKey(b.h(), b.c(), 0x402, big.data(), 16, big.data(),
							16);
		  },
		  COS_ARGUMENTBAD },
		{ "device-key change with SM1",
		  [](SkfKeyBench &b) {
			  return b.skf.changeDevAuthKey(b.h(), b.c(), 0x101, big.data(), 16, big.data(),
							16);
		  },
		  COS_NOT_SUPPORTED },
		{ "IV length without an IV",
		  [](SkfKeyBench &b) {
			  return b.skf.macInit(b.h(), b.c(), 1, 2, 3, 0x402, nullptr, 16, 0, 0);
		  },
		  COS_ARGUMENTBAD },
		{ "read of a null output only reports the size",
		  [](SkfKeyBench &b) {
			  size_t n = 5000;
			  const COSRet r = b.skf.readFile(b.h(), b.c(), 1, 0, 5000,
							 reinterpret_cast<const unsigned char *>("F"), 1,
							 nullptr, &n);
			  EXPECT_EQ(n, 5000u);
			  return r;
		  },
		  COS_OK },
	};
	for (const RefusalCase &t : cases) {
		SCOPED_TRACE(t.name);
		SkfKeyBench bench;
		EXPECT_EQ(t.call(bench), t.expected);
		EXPECT_EQ(bench.sent(), 0u);
	}
}

TEST(SkfCommandLayer, NoTransportSendsNothing)
{
	SKFAPI_SKFUKey usb(nullptr);
	SKFAPI_SKFSerial serial(nullptr);
	for (SKFAPI *skf : { static_cast<SKFAPI *>(&usb), static_cast<SKFAPI *>(&serial) }) {
		unsigned char out[8];
		EXPECT_EQ(skf->genRandom(nullptr, nullptr, out, 8), COS_BASEAPI_INVALID);
		EXPECT_EQ(skf->clearSecureState(nullptr, nullptr, 1), COS_BASEAPI_INVALID);
		size_t n = 0;
		EXPECT_EQ(skf->sendCommand(nullptr, nullptr, out, 1, nullptr, &n), COS_BASEAPI_INVALID);
		/* The checks and the host cipher need no key. */
		EXPECT_EQ(skf->checkPinType(1), COS_OK);
		EXPECT_EQ(skf->checkSignType(0), COS_ARGUMENTBAD);
		EXPECT_EQ(skf->checkHashAlg(3), COS_ARGUMENTBAD);
		EXPECT_EQ(skf->getAlgKeyLen(0x408, &n), COS_OK);
		EXPECT_EQ(n, 16u);
		EXPECT_EQ(skf->getAlgBlockLen(2, &n), COS_OK);
		EXPECT_EQ(n, 20u);
		EXPECT_EQ(skf->encryptCmd(nullptr, nullptr, 0x401, kKey.data(), 16, nullptr, 0, out, 8,
					  nullptr, &n, false),
			  COS_OK);
	}
}

TEST(SkfCommandLayer, RawPassThrough)
{
	SkfKeyBench bench;
	const Bytes challenge = hex("80500000000008");
	size_t length = 0;
	ASSERT_EQ(bench.skf.sendCommand(bench.h(), bench.c(), challenge.data(), challenge.size(),
					nullptr, &length),
		  COS_OK);
	EXPECT_EQ(length, 10u) << "eight random bytes and the status word";
	EXPECT_EQ(bench.sent(), 1u);
	Bytes reply(9);
	length = reply.size();
	EXPECT_EQ(bench.skf.sendCommand(bench.h(), bench.c(), challenge.data(), challenge.size(),
					reply.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 9u);
}

} /* namespace */
