/* The sensor-only module's connection: channel start, a fresh random key,
 * and the module's signature over a random challenge, checked with the
 * module-authentication key of the settings. A module that cannot sign
 * with the matching private key is refused. */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "MOHModuleFixture.h"

namespace
{

using namespace mohtest;

class MOSAuthentication : public MOHModule
{
protected:
	DevAPI_WBFMOSFPModule api { &adapter, kCosType };
};

TEST_F(MOSAuthentication, AModuleWithTheMatchingKeyConnectsOverAnArmedChannel)
{
	ASSERT_EQ(init(api), COS_OK);
	EXPECT_EQ(commandsSince(0), (std::vector<uint8_t> { 0xA1, 0xB1, 0xB5, 0xB4 }));
	const auto requests = sim.requests();
	EXPECT_FALSE(requests[2].encrypted);
	EXPECT_TRUE(requests[3].encrypted) << "the challenge goes over the armed channel";
	EXPECT_EQ(requests[3].body.size(), 1u + 32u);

	/* The module agreed a 16-byte key; the host holds the same one. */
	const auto state = model.state();
	ASSERT_TRUE(state.key.has_value());
	EXPECT_EQ(state.key->size(), 16u);
	CmdCryptParam &record = adapter.getChannelCryptParam();
	EXPECT_EQ(Bytes(record.getKey(), record.getKey() + record.getKeyLength()), *state.key);
	EXPECT_EQ(Bytes(record.getIv(), record.getIv() + record.getIvLength()), state.iv);
	EXPECT_EQ(adapter.getActiveCryptParam(), &record);
	ASSERT_EQ(state.signedMessages.size(), 1u);
	EXPECT_EQ(state.signedMessages[0].size(), 32u);
	EXPECT_TRUE(sim.protocolErrors().empty());

	/* The armed channel carries the next commands. */
	_COSAPI_DevInfo info = blankInfo();
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, 0x8, &info), COS_OK);
	EXPECT_TRUE(sim.requests().back().encrypted);
}

TEST_F(MOSAuthentication, KeyAndChallengeAreFreshPerConnection)
{
	std::set<Bytes> keys;
	std::set<Bytes> challenges;
	for (int i = 0; i < 4; ++i) {
		ASSERT_EQ(init(api), COS_OK);
		keys.insert(*model.state().key);
		challenges.insert(model.state().signedMessages.back());
	}
	EXPECT_EQ(keys.size(), 4u);
	EXPECT_EQ(challenges.size(), 4u);
}

TEST_F(MOSAuthentication, AModuleWithoutChannelSupportSignsOverThePlainChannel)
{
	model.setIdentity(legacyModule());
	ASSERT_EQ(init(api), COS_OK);
	EXPECT_EQ(commandsSince(0), (std::vector<uint8_t> { 0xA1, 0xB1, 0xB4 }));
	EXPECT_FALSE(sim.requests().back().encrypted);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	EXPECT_EQ(model.state().keyOffers, 0u);
}

TEST_F(MOSAuthentication, SignaturesThatDoNotVerifyRefuseTheConnection)
{
	/* The compiled-in key: no module holds its private key. */
	FPModuleDevSettings s = authSettingsFor(model);
	const FPModuleDevSettings defaults;
	s.moduleAuthPublicKey = defaults.moduleAuthPublicKey;
	FPModuleDevSettings::install(s);
	EXPECT_EQ(init(api), COS_CRYPTO_FAIL);
	EXPECT_EQ(commandsSince(0), (std::vector<uint8_t> { 0xA1, 0xB1, 0xB5, 0xB4 }));

	/* The right key, but the module hashes the challenge with a user id. */
	FPModuleDevSettings::install(authSettingsFor(model));
	model.setSignDigests(false);
	EXPECT_EQ(init(api), COS_CRYPTO_FAIL);
	model.setSignDigests(true);

	/* Replayed or made-up answers. */
	ASSERT_EQ(init(api), COS_OK);
	const Bytes earlier =
		model.keyPair().signDigest(model.state().signedMessages.back()).value();
	/* An answer that is no 64-byte signature fails the check's own
	 * argument test, and that result is the connection's. */
	const std::vector<std::pair<Bytes, COSRet>> answers = {
		{ earlier, COS_CRYPTO_FAIL },         { Bytes(64, 0x00), COS_CRYPTO_FAIL },
		{ Bytes(64, 0xFF), COS_CRYPTO_FAIL }, { Bytes(10, 0x01), COS_ARGUMENTBAD },
		{ Bytes(), COS_ARGUMENTBAD },
	};
	for (const auto &[answer, expected] : answers) {
		SCOPED_TRACE(answer.size());
		sim.script(0xB4, { FpReply::ok(answer) });
		EXPECT_EQ(init(api), expected);
	}

	/* An answer longer than a signature does not fit the buffer. */
	sim.script(0xB4, { FpReply::ok(Bytes(65, 0x01)) });
	EXPECT_EQ(init(api), COS_BUFFER_TOO_SMALL);
	/* A module that refuses to sign. */
	sim.script(0xB4, { FpReply::withStatus(0xFC) });
	EXPECT_EQ(init(api), COS_COMMAND_INVALID);
	/* A module that refuses the key never sees a challenge. */
	sim.script(0xB5, { FpReply::withStatus(0xFC) });
	const size_t m = mark();
	EXPECT_EQ(init(api), COS_COMMAND_INVALID);
	EXPECT_EQ(commandsSince(m), (std::vector<uint8_t> { 0xA1, 0xB1, 0xB5 }));
}

TEST_F(MOSAuthentication, RandomAnswersNeverAuthenticate)
{
	std::mt19937 rng(4102);
	for (int i = 0; i < 60; ++i) {
		Bytes answer(rng() % 2 ? 64 : rng() % 80);
		for (auto &b : answer)
			b = static_cast<unsigned char>(rng());
		sim.script(0xB4, { FpReply::ok(answer) });
		const COSRet ret = init(api);
		const COSRet expected = answer.size() == 64  ? COS_CRYPTO_FAIL
					: answer.size() > 64 ? COS_BUFFER_TOO_SMALL
							     : COS_ARGUMENTBAD;
		EXPECT_EQ(ret, expected) << std::hex << ret << " for " << answer.size() << " bytes";
	}
}

TEST_F(MOSAuthentication, ThePureClassHasNoChannelStart)
{
	DevAPI_WBFMOSFPModulePure pure(&adapter, kCosType);
	ASSERT_EQ(init(pure), COS_OK);
	const Bytes key(16, 0x77);
	ASSERT_EQ(pure.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
	EXPECT_EQ(commandsSince(0), std::vector<uint8_t> {});
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);

	/* But it formats, signs and imports. */
	ASSERT_EQ(pure.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_OK);
	EXPECT_EQ(model.state().formats, 1u);
	const Bytes digest(32, 0x42);
	unsigned char sig[64];
	size_t sigLength = 0;
	ASSERT_EQ(pure.signWithSM2(handle(), nullptr, digest.data(), digest.size(), nullptr,
				   &sigLength),
		  COS_OK);
	EXPECT_EQ(sigLength, 64u);
	sigLength = 63;
	EXPECT_EQ(
		pure.signWithSM2(handle(), nullptr, digest.data(), digest.size(), sig, &sigLength),
		COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(sigLength, 63u);
	ASSERT_EQ(pure.importCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
	EXPECT_EQ(model.state().imported, key);
	EXPECT_EQ(commandsSince(0), (std::vector<uint8_t> { 0xB2, 0xB4, 0xB4, 0xB0 }));
}

TEST_F(MOSAuthentication, TheAuthenticationKeyIsASettingWithAFixedDefault)
{
	const FPModuleDevSettings defaults;
	EXPECT_EQ(Bytes(defaults.moduleAuthPublicKey.begin(), defaults.moduleAuthPublicKey.end()),
		  hex("415B44AA080320AEE2D6F231B1752E7FADEDE02E1E9F93247A3036D93A4A507B"
		      "1170A5BC71E808DAD2047ADB32D293C7A7E4261E67011D160F485AB30ABDB65C"));
	FPModuleDevSettings copy = authSettingsFor(model);
	FPModuleDevSettings assigned;
	assigned = copy;
	EXPECT_EQ(assigned.moduleAuthPublicKey, copy.moduleAuthPublicKey);
	const FPModuleDevSettings installed = FPModuleDevSettings::current();
	EXPECT_EQ(Bytes(installed.moduleAuthPublicKey.begin(), installed.moduleAuthPublicKey.end()),
		  model.keyPair().publicKey());
}

} /* namespace */
