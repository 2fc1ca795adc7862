/* What every SKF key transport must carry, end to end through a connection
 * made by COSAPI_Connect: device information, device authentication, an
 * application with its PINs (proofs and MACs checked by the simulated key),
 * the retry counter and the lock-out, a container with an SM2 key whose
 * signatures verify with OpenSSL, a file written and read back in chunks,
 * SM4 session-key cipher and MAC, digests, and RSA. */
#ifndef TESTS_COSAPI_SKF_SKFKEYSCENARIO_H
#define TESTS_COSAPI_SKF_SKFKEYSCENARIO_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "COSAPI/COSAPI.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/SKF/SkfTestCrypto.h"
#include "sim/skf/SkfKeyModel.h"

namespace skftest {

using cosapi::sim::SkfKeyModel;

inline Struct_cosAPPLICATIONINFO appRecord(const std::string &name, const std::string &admin,
					   uint32_t adminRetries, const std::string &user,
					   uint32_t userRetries)
{
	Struct_cosAPPLICATIONINFO r;
	std::memset(&r, 0, sizeof(r));
	std::memcpy(r.appName, name.data(), name.size());
	std::memcpy(r.adminPin, admin.data(), admin.size());
	r.adminPinRetryCount = adminRetries;
	std::memcpy(r.userPin, user.data(), user.size());
	r.userPinRetryCount = userRetries;
	r.createFileRights = SkfKeyModel::RIGHT_USER;
	return r;
}

// A file the user may read and write; `name` is two characters.
inline _COSAPI_SKF_FileAttr userFile(const char *name, uint32_t size)
{
	_COSAPI_SKF_FileAttr attr;
	std::memset(&attr, 0, sizeof(attr));
	std::memcpy(attr.fileName, name, 2);
	attr.fileSize = size;
	attr.readRights = SkfKeyModel::RIGHT_USER;
	attr.writeRights = SkfKeyModel::RIGHT_USER;
	return attr;
}

inline COSRet verifyPin(SKFAPI &skf, DevHandle *h, void *c, uint8_t type, uint16_t app,
			const std::string &pin)
{
	return skf.verifyPin(h, c, type, app, reinterpret_cast<const unsigned char *>(pin.data()),
			     pin.size());
}

/* The device authentication a host makes: a challenge of the key, padded
 * with zeros, under the device-authentication key. */
inline COSRet authenticate(SKFAPI &skf, DevHandle *h, void *c, const Bytes &devAuthKey)
{
	unsigned char challenge[8];
	const COSRet ret = skf.genRandom(h, c, challenge, sizeof(challenge));
	if (ret != COS_OK)
		return ret;
	Bytes block(challenge, challenge + 8);
	block.resize(16, 0);
	const Bytes cryptogram = sm4(false, devAuthKey, {}, block);
	return skf.devAuth(h, c, 0x401, cryptogram.data(), cryptogram.size());
}

/* firmwareText: the transport carries the module command of the firmware
 * text (the SPI key framing carries APDUs only). withDeviceInfo false: the
 * connection's device API reports no device information (the SKF command
 * layer's own query still runs). withFingerprint false: the device type's
 * Core builds no fingerprint API (the Taveno device). */
inline void runKeyScenario(_COSAPIContext *connection, _cosDeviceContext *context,
			   SkfKeyModel &model, bool firmwareText = true,
			   bool withDeviceInfo = true, bool withFingerprint = true)
{
	ASSERT_NE(connection, nullptr);
	/* The key's Core builds its device, fingerprint and SKF objects. */
	EXPECT_NE(connection->instance->devAPI(), nullptr);
	EXPECT_EQ(connection->instance->fpAPI() != nullptr, withFingerprint);
	SKFAPI *api = connection->instance->skfAPI();
	ASSERT_NE(api, nullptr);
	SKFAPI &skf = *api;
	DevHandle *h = connection->deviceHandle;
	void *c = context;

	/* Device information through the facade. */
	if (withDeviceInfo) {
		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		ASSERT_EQ(COSAPI_GetDeviceInfo(connection, context,
					       0x8 | 0x800 | (firmwareText ? 0x8000 : 0), &info),
			  COS_OK);
		const Bytes &serial = model.settings().serial;
		EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + serial.size()), serial);
		if (firmwareText) {
			EXPECT_EQ(std::string(info.firmwareVersion), model.settings().firmwareText);
		}
		EXPECT_EQ(info.recordCapacity, 10u);
	}

	_COSAPI_SKF_DevInfo devInfo;
	ASSERT_EQ(skf.getDevInfo(h, c, &devInfo), COS_OK);
	EXPECT_EQ(std::string(devInfo.manufacturer), "Korvenith");

	/* Device authentication: a wrong cryptogram is refused, the right one
	 * opens the way to application creation. */
	const Struct_cosAPPLICATIONINFO record = appRecord("APP1", "ADMIN-PIN", 6, "123456", 3);
	EXPECT_EQ(skf.createApplication(h, c, &record), COS_DEV_NEED_PIN);
	EXPECT_EQ(authenticate(skf, h, c, Bytes(16, 0x22)), COS_DEV_PIN_VERIFY_FAIL);
	EXPECT_FALSE(model.deviceAuthenticated());
	ASSERT_EQ(authenticate(skf, h, c, model.settings().devAuthKey), COS_OK);
	EXPECT_TRUE(model.deviceAuthenticated());
	ASSERT_EQ(skf.createApplication(h, c, &record), COS_OK);

	_COSAPI_SKF_AppOpenInfo open;
	const Bytes appName = bytesOf("APP1");
	ASSERT_EQ(skf.openApplication(h, c, appName.data(), appName.size(), &open), COS_OK);
	const uint16_t app = static_cast<uint16_t>(open.appId);
	ASSERT_EQ(model.applicationId("APP1"), app);

	/* PINs: the key checks each proof itself; wrong ones count down to the
	 * lock-out, the administrator unblocks. */
	const size_t proofsBefore = model.proofsChecked();
	ASSERT_EQ(verifyPin(skf, h, c, 1, app, "123456"), COS_OK);
	EXPECT_TRUE(model.pinVerified(app, 1));
	EXPECT_EQ(model.proofsChecked(), proofsBefore + 1);

	EXPECT_EQ(verifyPin(skf, h, c, 1, app, "654321"), COS_DEV_PIN_VERIFY_FAIL);
	EXPECT_EQ(model.retries(app, 1), 2);
	_COSAPI_SKF_PinInfo pinInfo;
	ASSERT_EQ(skf.getPinInfo(h, c, 1, app, &pinInfo), COS_OK);
	EXPECT_EQ(pinInfo.maxRetryCount, 3);
	EXPECT_EQ(pinInfo.remainRetryCount, 2);
	EXPECT_EQ(verifyPin(skf, h, c, 1, app, "000000"), COS_DEV_PIN_VERIFY_FAIL);
	EXPECT_EQ(verifyPin(skf, h, c, 1, app, "111111"), COS_DEV_PIN_LOCKED);
	EXPECT_EQ(model.retries(app, 1), 0);
	EXPECT_EQ(verifyPin(skf, h, c, 1, app, "123456"), COS_DEV_PIN_LOCKED);

	const std::string admin = "ADMIN-PIN", fresh = "24680";
	ASSERT_EQ(skf.unlockPin(h, c, app, reinterpret_cast<const unsigned char *>(admin.data()),
				admin.size(), reinterpret_cast<const unsigned char *>(fresh.data()),
				fresh.size()),
		  COS_OK);
	EXPECT_EQ(model.retries(app, 1), 3);
	const std::string user = "13579";
	ASSERT_EQ(skf.changePin(h, c, 1, app, reinterpret_cast<const unsigned char *>(fresh.data()),
				fresh.size(), reinterpret_cast<const unsigned char *>(user.data()),
				user.size()),
		  COS_OK);
	EXPECT_EQ(verifyPin(skf, h, c, 1, app, fresh), COS_DEV_PIN_VERIFY_FAIL);
	ASSERT_EQ(verifyPin(skf, h, c, 1, app, user), COS_OK);

	/* A container with an SM2 key: both signature forms verify with OpenSSL. */
	uint16_t container = 0;
	const Bytes conName = bytesOf("CON1");
	ASSERT_EQ(skf.createContainer(h, c, app, conName.data(), conName.size(), &container),
		  COS_OK);
	Bytes publicKey(64);
	size_t publicKeyLength = publicKey.size();
	ASSERT_EQ(skf.genECCKeyPair(h, c, app, container, 256, publicKey.data(), &publicKeyLength),
		  COS_OK);
	ASSERT_EQ(publicKeyLength, 64u);

	const Bytes message = bytesOf("a message the key signs");
	const Bytes signer = bytesOf("1234567812345678");
	uint32_t bits = 0;
	Bytes signature(64);
	size_t signatureLength = signature.size();
	ASSERT_EQ(skf.eccSignData(h, c, app, container, 1, signer.data(), signer.size(),
				  message.data(), message.size(), &bits, signature.data(),
				  &signatureLength),
		  COS_OK);
	EXPECT_EQ(bits, 256u);
	EXPECT_TRUE(sm2Verify(publicKey, signer, message, signature));
	EXPECT_FALSE(sm2Verify(publicKey, signer, bytesOf("another message"), signature));

	const Bytes e = digest(EVP_sm3(), message);
	signatureLength = signature.size();
	ASSERT_EQ(skf.eccSignData(h, c, app, container, 2, nullptr, 0, e.data(), e.size(), &bits,
				  signature.data(), &signatureLength),
		  COS_OK);
	EXPECT_TRUE(sm2VerifyDigest(publicKey, e, signature));
	EXPECT_EQ(skf.eccVerify(h, c, 256, publicKey.data(), publicKey.size(), e.data(), e.size(),
				signature.data(), signature.size()),
		  COS_OK);

	unsigned char form = 9;
	Bytes exported(64);
	size_t exportedLength = exported.size();
	ASSERT_EQ(skf.exportPublicKey(h, c, app, container, 1, &form, &bits, exported.data(),
				      &exportedLength),
		  COS_OK);
	EXPECT_EQ(form, 1);
	EXPECT_EQ(exported, publicKey);

	/* A file written and read back in several chunks each way. */
	_COSAPI_SKF_FileAttr attr = userFile("F1", 10000);
	ASSERT_EQ(skf.createFile(h, c, app, &attr), COS_OK);
	Bytes data(9000);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = static_cast<uint8_t>(i * 7 + 3);
	const Bytes fileName = bytesOf("F1");
	ASSERT_EQ(skf.writeFile(h, c, app, 100, fileName.data(), fileName.size(), data.data(),
				data.size()),
		  COS_OK);
	const auto stored = model.fileContent(app, "F1");
	ASSERT_TRUE(stored.has_value());
	EXPECT_EQ(Bytes(stored->begin() + 100, stored->begin() + 9100), data);
	Bytes back(data.size());
	size_t backLength = back.size();
	ASSERT_EQ(skf.readFile(h, c, app, 100, data.size(), fileName.data(), fileName.size(),
			       back.data(), &backLength),
		  COS_OK);
	EXPECT_EQ(back, data);
	_COSAPI_SKF_FileInfo fileInfo;
	ASSERT_EQ(skf.getFileInfo(h, c, app, fileName.data(), fileName.size(), &fileInfo), COS_OK);
	EXPECT_EQ(fileInfo.fileSize, 10000u);

	/* An SM4 session key: cipher and MAC agree with OpenSSL. */
	const Bytes sessionKey{ 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
				0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10 };
	uint16_t keyId = 0;
	ASSERT_EQ(skf.setSymmKey(h, c, app, container, 0x401, sessionKey.data(), sessionKey.size(),
				 &keyId),
		  COS_OK);
	Bytes plain(32);
	for (size_t i = 0; i < plain.size(); ++i)
		plain[i] = static_cast<uint8_t>(0xA0 + i);
	ASSERT_EQ(skf.encryptInit(h, c, app, container, keyId, 0x401, nullptr, 0, 0, 0), COS_OK);
	Bytes cipher(32);
	size_t cipherLength = cipher.size();
	ASSERT_EQ(skf.encrypt(h, c, app, container, keyId, plain.data(), plain.size(),
			      cipher.data(), &cipherLength),
		  COS_OK);
	EXPECT_EQ(cipher, sm4(false, sessionKey, {}, plain));
	ASSERT_EQ(skf.decryptInit(h, c, app, container, keyId, 0x401, nullptr, 0, 0, 0), COS_OK);
	Bytes again(32);
	size_t againLength = again.size();
	ASSERT_EQ(skf.decrypt(h, c, app, container, keyId, cipher.data(), cipher.size(),
			      again.data(), &againLength),
		  COS_OK);
	EXPECT_EQ(again, plain);

	const Bytes iv(16, 0);
	ASSERT_EQ(skf.macInit(h, c, app, container, keyId, 0x410, iv.data(), iv.size(), 1, 0),
		  COS_OK);
	ASSERT_EQ(skf.macUpdate(h, c, app, container, keyId, plain.data(), 20), COS_OK);
	Bytes macValue(16);
	size_t macLength = macValue.size();
	ASSERT_EQ(skf.macFinal(h, c, app, container, keyId, plain.data() + 20, 12, macValue.data(),
			       &macLength),
		  COS_OK);
	EXPECT_EQ(macValue, sm4Mac(sessionKey, iv, plain));
	EXPECT_EQ(skf.destroySessionKey(h, c, app, container, keyId), COS_OK);

	/* Digests: one shot and streamed. */
	ASSERT_EQ(skf.digestInit(h, c, 4, 0, nullptr, 0, nullptr, 0), COS_OK);
	Bytes sha(32);
	size_t shaLength = sha.size();
	ASSERT_EQ(skf.digest(h, c, 4, message.data(), message.size(), sha.data(), &shaLength),
		  COS_OK);
	EXPECT_EQ(sha, digest(EVP_sha256(), message));
	ASSERT_EQ(skf.digestInit(h, c, 1, 0, nullptr, 0, nullptr, 0), COS_OK);
	ASSERT_EQ(skf.digestUpdate(h, c, message.data(), 5), COS_OK);
	Bytes sm3(32);
	size_t sm3Length = sm3.size();
	ASSERT_EQ(skf.digestFinal(h, c, 1, message.data() + 5, message.size() - 5, sm3.data(),
				  &sm3Length),
		  COS_OK);
	EXPECT_EQ(sm3, digest(EVP_sm3(), message));

	/* RSA in a second container: the signature verifies with OpenSSL. */
	uint16_t rsaContainer = 0;
	const Bytes rsaName = bytesOf("RSA1");
	ASSERT_EQ(skf.createContainer(h, c, app, rsaName.data(), rsaName.size(), &rsaContainer),
		  COS_OK);
	size_t rsaPublicLength = 0;
	ASSERT_EQ(skf.genRSAKeyPair(h, c, app, rsaContainer, 1024, nullptr, &rsaPublicLength),
		  COS_OK);
	ASSERT_EQ(rsaPublicLength, 132u);
	/* The length query made a key pair already: the export gives it. */
	Bytes rsaPublic(132);
	exportedLength = rsaPublic.size();
	ASSERT_EQ(skf.exportPublicKey(h, c, app, rsaContainer, 1, &form, &bits, rsaPublic.data(),
				      &exportedLength),
		  COS_OK);
	EXPECT_EQ(form, 0);
	EXPECT_EQ(bits, 1024u);
	const Bytes shaDigest = digest(EVP_sha256(), message);
	Bytes rsaSignature(128);
	size_t rsaSignatureLength = rsaSignature.size();
	ASSERT_EQ(skf.RSASignData(h, c, app, rsaContainer, 0, 4, shaDigest.data(),
				  shaDigest.size(), rsaSignature.data(), &rsaSignatureLength),
		  COS_OK);
	EXPECT_TRUE(rsaVerifySha256(rsaPublic, shaDigest, rsaSignature));
	EXPECT_EQ(skf.RSAVerify(h, c, 0, 4, 1024, rsaPublic.data(), rsaPublic.size(),
				shaDigest.data(), shaDigest.size(), rsaSignature.data(),
				rsaSignature.size()),
		  COS_OK);

	EXPECT_EQ(skf.clearSecureState(h, c, app), COS_OK);
	EXPECT_FALSE(model.pinVerified(app, 1));
}

/* Connects the device type to the emulated USB device at `address` on bus
 * 1, runs the key scenario against the model and disconnects. */
inline void runKeyScenarioOnUsb(_COSAPI_COSTYPE costype, uint8_t address, SkfKeyModel &model)
{
	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = costype;
	std::snprintf(e.path, sizeof(e.path), "0001:%04x:00", address);
	_COSAPIContext *connection = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), COS_OK);
	runKeyScenario(connection, nullptr, model);
	EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
}

} /* namespace skftest */

#endif
