/* The secure channel of the match-on-chip WBF module: start at initdevice
 * (the module's IV), arming with a key wrapped under the module's SM2 key
 * (the simulated module decrypts it with its private key and from then on
 * decrypts the requests with it), disarming and re-arming, and refusals. */
#include <gtest/gtest.h>

#include <openssl/rand.h>

#include <algorithm>
#include <functional>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "WBFModuleFixture.h"

namespace {

using namespace devapitest;

Bytes randomKey(size_t n = 16)
{
	Bytes key(n);
	EXPECT_EQ(RAND_bytes(key.data(), static_cast<int>(key.size())), 1);
	return key;
}

Bytes ivOf(BaseAPIEx_WBFKey &adapter)
{
	CmdCryptParam &record = adapter.getChannelCryptParam();
	return Bytes(record.getIv(), record.getIv() + record.getIvLength());
}

class SecureChannel : public WBFModule
{
};

TEST_F(SecureChannel, InitdeviceDrainsReadsIdentityAndStoresTheModulesIv)
{
	_cosDeviceContext ctx;
	std::memset(&ctx, 0, sizeof(ctx));
	ctx.hasTimeout = 1;
	ctx.timeout = 128;
	const _cosDeviceContext before = ctx;
	const char path[] = "fpsim:module";
	ASSERT_EQ(api.initdevice(handle(), &ctx, reinterpret_cast<const unsigned char *>(path),
				 sizeof(path)),
		  COS_OK);

	/* A 32 ms read first, then identity and channel start with 2 s. */
	const auto transfers = sim.transfers();
	ASSERT_EQ(transfers.size(), 5u);
	EXPECT_EQ(transfers[0].mode, 2u);
	EXPECT_EQ(transfers[0].timeoutMs, 32u);
	EXPECT_TRUE(transfers[0].hasTimeout);
	for (size_t i = 1; i < transfers.size(); ++i) {
		EXPECT_EQ(transfers[i].mode, i % 2 ? 1u : 2u);
		EXPECT_EQ(transfers[i].timeoutMs, 2000u);
	}
	const auto requests = sim.requests();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0].body, hex("A1"));
	EXPECT_EQ(requests[1].body, hex("B1"));
	EXPECT_FALSE(requests[0].encrypted);
	EXPECT_FALSE(requests[1].encrypted);
	EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0);

	/* The IV the module handed out, SM4-CBC, no key yet, not armed. */
	CmdCryptParam &record = adapter.getChannelCryptParam();
	EXPECT_EQ(ivOf(adapter), model.state().iv);
	EXPECT_EQ(model.state().iv.size(), 16u);
	EXPECT_EQ(record.getKeyLength(), 0u);
	EXPECT_EQ(record.getAlgorithm(), CMDCRYPT_ALG_SM4);
	EXPECT_EQ(record.getMode(), CMDCRYPT_MODE_CBC);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);

	/* The decoder read family 1, version 12, model '2'. */
	const COSFeature_FPModule *feature = adapter.getFeature();
	ASSERT_NE(feature, nullptr);
	EXPECT_TRUE(feature->supportCommCrypt);
	EXPECT_TRUE(feature->supportVerifyList);
	EXPECT_TRUE(feature->supportDeviceCheck);
	EXPECT_TRUE(feature->supportDeviceProductId);
	EXPECT_EQ(feature->customerId, 0xFFFFu);
}

TEST_F(SecureChannel, AStaleReplyIsDroppedBeforeTheIdentityIsRead)
{
	/* The module still holds the answer to an earlier request. */
	CmdSet_SModule earlier;
	ASSERT_EQ(earlier.compose(0xA9, nullptr, 0), COS_OK);
	ProtocalParam_WBFKey param;
	ASSERT_EQ(adapter.sendOutput(device.handle(), nullptr, nullptr, nullptr, &param, &earlier),
		  COS_OK);
	start();
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, 0x18, &info), COS_OK);
	EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32),
		  ascii("SN-0123456789ABCFPM-Z72-00000001"));
	EXPECT_TRUE(adapter.getFeature()->supportCommCrypt);
}

TEST_F(SecureChannel, InitdeviceFailures)
{
	/* Identity not answered: the failure is the connection's. */
	sim.script(0xA1, { FpReply::silence() });
	EXPECT_EQ(api.initdevice(handle(), nullptr, nullptr, 0), COS_DEV_TIMEOUT);
	EXPECT_EQ(commandsSince(0), (std::vector<uint8_t>{ 0xA1 }));
	EXPECT_EQ(adapter.getFeature(), nullptr);

	/* Channel start refused by the module. */
	sim.script(0xB1, { FpReply::withStatus(0xFC) });
	EXPECT_EQ(api.initdevice(handle(), nullptr, nullptr, 0), COS_COMMAND_INVALID);
	EXPECT_EQ(ivOf(adapter), Bytes());

	/* An IV longer than the record holds. */
	sim.script(0xB1, { FpReply::ok(Bytes(129, 0x01)) });
	EXPECT_EQ(api.initdevice(handle(), nullptr, nullptr, 0), COS_DATA_LEN_ERROR);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
}

TEST_F(SecureChannel, ArmedCommandsTravelEncryptedUnderTheAgreedKey)
{
	start();
	const Bytes key = randomKey();
	const size_t m = mark();
	arm(key);

	/* The key went plain, wrapped: C1 (64) C3 (32) C2 (16). */
	const FpRequest offer = sim.requests().at(m);
	EXPECT_EQ(offer.command, 0xB5);
	EXPECT_FALSE(offer.encrypted);
	EXPECT_EQ(offer.body.size(), 1u + 112u);
	EXPECT_EQ(Bytes(offer.body.begin() + 1 + 96, offer.body.end()).size(), 16u);
	EXPECT_NE(Bytes(offer.body.begin() + 1 + 96, offer.body.end()), key)
		<< "the key must not travel in clear";
	ASSERT_TRUE(model.state().key.has_value());
	EXPECT_EQ(*model.state().key, key);

	CmdCryptParam &record = adapter.getChannelCryptParam();
	EXPECT_EQ(Bytes(record.getKey(), record.getKey() + record.getKeyLength()), key);
	EXPECT_EQ(ivOf(adapter), model.state().iv);

	/* The module decrypts the LED command with what it agreed. */
	ASSERT_EQ(api.controlLED(handle(), nullptr, 0, 1), COS_OK);
	EXPECT_TRUE(lastRequest().encrypted);
	EXPECT_EQ(lastRequest().body, hex("F3"));
	EXPECT_TRUE(model.state().ledOn);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(SecureChannel, WhichCommandsUseTheChannel)
{
	start();
	arm(randomKey());
	struct Row {
		const char *what;
		std::function<COSRet()> call;
		uint8_t command;
		bool encrypted;
	};
	_COSAPI_DevInfo info;
	unsigned char out[256];
	size_t outLength = sizeof(out);
	const Bytes message = ascii("sign me");
	const Bytes frame = hex("EF01FFFF 00 00 0001 B7");
	auto infoBits = [&](uint32_t flags) {
		return [&, flags] { return api.getDeviceInfo(handle(), nullptr, flags, &info); };
	};
	auto sign = [&] {
		outLength = sizeof(out);
		return api.signWithSM2(handle(), nullptr, message.data(), message.size(), out,
				       &outLength);
	};
	auto raw = [&] {
		outLength = sizeof(out);
		return api.sendCommand(handle(), nullptr, frame.data(), frame.size(), out, &outLength);
	};
	auto newKey = [&] {
		const Bytes k = randomKey();
		return api.setCommCryptKey(handle(), nullptr, k.data(), k.size());
	};
	const std::vector<Row> rows = {
		{ "information", infoBits(0x8), 0xA1, true },
		{ "module value", infoBits(0x20000), 0xB7, true },
		{ "product id", infoBits(0x40000), 0xA7, true },
		{ "firmware", infoBits(0x8000), 0xA9, true },
		{ "chip id", infoBits(0x200000), 0xFC, true },
		{ "format", [&] { return api.formatDevice(handle(), nullptr, 0, nullptr, 0); }, 0xB2, true },
		{ "sign", sign, 0xB4, true },
		{ "LED off", [&] { return api.controlLED(handle(), nullptr, 0, 0); }, 0xF4, true },
		{ "clear firmware", [&] { return api.clearCOS(handle(), nullptr); }, 0xFE, true },
		{ "import key",
		  [&] { return api.importCommCryptKey(handle(), nullptr, message.data(), message.size()); },
		  0xB0, false },
		{ "loader switch", [&] { return api.toLoader(handle(), nullptr, 0ul, 0ul, 1); }, 0xFD, false },
		{ "raw frame", raw, 0xB7, false },
		{ "new key", newKey, 0xB5, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		const size_t m = mark();
		EXPECT_EQ(row.call(), COS_OK);
		ASSERT_EQ(sim.requests().size(), m + 1);
		EXPECT_EQ(lastRequest().command, row.command);
		EXPECT_EQ(lastRequest().encrypted, row.encrypted);
	}

	/* A repeated start on the armed channel: the identity travels on it,
	 * the channel start plain, and the channel stays armed. */
	const size_t m = mark();
	start();
	const auto requests = sim.requests();
	ASSERT_EQ(requests.size(), m + 2);
	EXPECT_EQ(requests[m].command, 0xA1);
	EXPECT_TRUE(requests[m].encrypted);
	EXPECT_EQ(requests[m + 1].command, 0xB1);
	EXPECT_FALSE(requests[m + 1].encrypted);
	EXPECT_EQ(adapter.getActiveCryptParam(), &adapter.getChannelCryptParam());
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(SecureChannel, DisarmKeepsKeyAndIvAndTheNextKeyReArms)
{
	start();
	const Bytes iv = model.state().iv;
	arm(randomKey());

	ASSERT_EQ(api.setCommCryptKey(handle(), nullptr, nullptr, 0), COS_OK);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	EXPECT_EQ(adapter.getChannelCryptParam().getKeyLength(), 16u);
	ASSERT_EQ(api.controlLED(handle(), nullptr, 0, 1), COS_OK);
	EXPECT_FALSE(lastRequest().encrypted);

	/* A key with length 0 disarms too, without I/O. */
	arm(randomKey());
	const Bytes k = randomKey();
	const size_t m = mark();
	ASSERT_EQ(api.setCommCryptKey(handle(), nullptr, k.data(), 0), COS_OK);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	EXPECT_EQ(mark(), m);

	/* Re-armed with a fresh key and the IV of the one initdevice. */
	const Bytes fresh = randomKey();
	arm(fresh);
	EXPECT_EQ(*model.state().key, fresh);
	EXPECT_EQ(ivOf(adapter), iv);
	ASSERT_EQ(api.controlLED(handle(), nullptr, 0, 0), COS_OK);
	EXPECT_TRUE(lastRequest().encrypted);
	EXPECT_FALSE(model.state().ledOn);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(SecureChannel, NoKeyIsSentWithoutTheModulesSupport)
{
	/* Before initdevice: nothing known about the module. */
	const Bytes key = randomKey();
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
	EXPECT_TRUE(sim.transfers().empty());
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);

	/* A module whose firmware does not take wrapped keys. */
	model.setIdentity(legacyModule());
	start();
	const size_t m = mark();
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
	EXPECT_EQ(mark(), m);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	EXPECT_EQ(adapter.getChannelCryptParam().getKeyLength(), 0u);
}

TEST_F(SecureChannel, RefusedKeysLeaveTheChannelAsItWas)
{
	start();
	/* The module refuses the key. */
	sim.script(0xB5, { FpReply::withStatus(0xE2) });
	const Bytes refused = randomKey();
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, refused.data(), refused.size()),
		  COS_DEV_FP_COMMON_ERROR);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	EXPECT_EQ(adapter.getChannelCryptParam().getKeyLength(), 0u);

	/* Armed, then a key the module cannot unwrap: still armed with the old. */
	const Bytes good = randomKey();
	arm(good);
	sim.script(0xB5, { FpReply::silence() });
	const Bytes other = randomKey();
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, other.data(), other.size()),
		  COS_DEV_TIMEOUT);
	EXPECT_EQ(adapter.getActiveCryptParam(), &adapter.getChannelCryptParam());
	CmdCryptParam &record = adapter.getChannelCryptParam();
	EXPECT_EQ(Bytes(record.getKey(), record.getKey() + record.getKeyLength()), good);

	/* A key the channel record cannot hold never reaches the module. */
	const size_t m = mark();
	const Bytes huge(129, 0x11);
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, huge.data(), huge.size()),
		  COS_DATA_LEN_ERROR);
	EXPECT_EQ(mark(), m);
	EXPECT_EQ(Bytes(record.getKey(), record.getKey() + record.getKeyLength()), good);
}

TEST_F(SecureChannel, KeysOfAnotherLengthThanTheCiphersNeverReachTheModule)
{
	start();
	const Bytes good = randomKey();
	arm(good);
	CmdCryptParam &record = adapter.getChannelCryptParam();
	for (size_t length : { 1, 8, 15, 17, 24, 32, 128, 129 }) {
		SCOPED_TRACE(length);
		const Bytes key = randomKey(length);
		const size_t m = mark();
		EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()),
			  COS_DATA_LEN_ERROR);
		EXPECT_EQ(mark(), m);
		EXPECT_EQ(adapter.getActiveCryptParam(), &record);
		EXPECT_EQ(Bytes(record.getKey(), record.getKey() + record.getKeyLength()), good);
		EXPECT_EQ(*model.state().key, good);
	}
	/* Host and module still agree on the key. */
	ASSERT_EQ(api.controlLED(handle(), nullptr, 0, 1), COS_OK);
	EXPECT_TRUE(lastRequest().encrypted);
	EXPECT_TRUE(model.state().ledOn);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(SecureChannel, KeyWrappedUnderAnotherPublicKeyIsRejectedByTheModule)
{
	start();
	FpModuleSim strangerSim(FpModuleSim::Link::Usb);
	FpDeviceModel stranger(strangerSim);
	FPModuleDevSettings::install(settingsFor(stranger));
	const Bytes key = randomKey();
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()),
		  COS_DEV_FP_COMMON_ERROR);
	EXPECT_FALSE(model.state().key.has_value());
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);

	/* A public key that is no curve point fails on the host, before I/O. */
	FPModuleDevSettings broken = settingsFor(model);
	broken.modulePublicKey.fill(0x00);
	FPModuleDevSettings::install(broken);
	const size_t m = mark();
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_CRYPTO_FAIL);
	EXPECT_EQ(mark(), m);
}

TEST_F(SecureChannel, ImportedKeyBytesGoAsTheyAreAndChangeNothing)
{
	start();
	const Bytes blob = hex("01 02 03 04 05 06 07 08 09");
	ASSERT_EQ(api.importCommCryptKey(handle(), nullptr, blob.data(), blob.size()), COS_OK);
	EXPECT_EQ(lastRequest().body, cat(hex("B0"), blob));
	EXPECT_EQ(model.state().imported, blob);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	EXPECT_EQ(adapter.getChannelCryptParam().getKeyLength(), 0u);

	sim.script(0xB0, { FpReply::withStatus(0xF7) });
	EXPECT_EQ(api.importCommCryptKey(handle(), nullptr, blob.data(), blob.size()),
		  COS_DEV_TIMEOUT);
	/* Data and length come together. */
	const size_t m = mark();
	EXPECT_EQ(api.importCommCryptKey(handle(), nullptr, blob.data(), 0), COS_ARGUMENTBAD);
	EXPECT_EQ(api.importCommCryptKey(handle(), nullptr, nullptr, 4), COS_ARGUMENTBAD);
	EXPECT_EQ(mark(), m);
}

TEST_F(SecureChannel, OtherApiObjectsOfTheConnectionShareTheArming)
{
	start();
	arm(randomKey());
	/* Another API object passing the adapter's active parameter. */
	CmdSet_SModule request;
	CmdSet_SModule reply;
	ASSERT_EQ(request.compose(0xA9, nullptr, 0), COS_OK);
	reply.resetInData();
	ProtocalParam_WBFKey param;
	ASSERT_EQ(adapter.sendCommand(device.handle(), nullptr, adapter.getActiveCryptParam(),
				      nullptr, &param, &request, &reply),
		  COS_OK);
	EXPECT_TRUE(lastRequest().encrypted);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  ascii("KVFP-Z7 V1.12"));
}

TEST_F(SecureChannel, WriteSleepsOfTheAdapterRunOnTheClockSeam)
{
	BaseAPIEx_WBFKey slow(25);
	DevAPI_WBFMOCFPModule slowApi(&slow, kCosType);
	ASSERT_EQ(slowApi.initdevice(handle(), nullptr, nullptr, 0), COS_OK);
	const auto sleeps = clock.sleeps();
	/* Two exchanges, each a write and a read pause; the drain read found
	 * nothing and does not pause. */
	EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 25000u), 4);
}

} /* namespace */
