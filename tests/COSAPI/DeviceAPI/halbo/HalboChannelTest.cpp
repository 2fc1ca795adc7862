/* The Halbo module's secure channel: start-up, arming whatever the feature
 * word says, disarming, and refusals. */
#include "HalboModuleFixture.h"

namespace halbodevtest {
namespace {

// Two groups of 16 hex digits; the tests arm with it as it stands.
const Bytes kKey = hex("0123456789ABCDEF FEDCBA9876543210");

TEST_F(HalboModule, StartReadsIdentityThenFetchesTheIvWithoutPausing)
{
	start();
	// Start sends exactly two commands, A1 for the identity and then B1 for the IV, both
	// unencrypted.
	EXPECT_EQ(commandsSince(0), (std::vector<uint8_t>{ 0xA1, 0xB1 }));
	for (const FpRequest &r : sim.requests())
		EXPECT_FALSE(r.encrypted);
	/* No settle time between the two, unlike the HID module. */
	EXPECT_EQ(clock.sleptUs(), 0u);
	ASSERT_NE(adapter.getFeature(), nullptr);
	EXPECT_TRUE(adapter.getFeature()->supportCommCrypt);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr); /* started, not armed */

	/* Armed after the start, the module opens what the host sealed with its IV. */
	arm(kKey);
	// The model holds the same key bytes the host sent.
	EXPECT_EQ(model.state().key, std::optional<Bytes>(kKey));
	// Format is the first command after arming; it goes out encrypted as B2 and the model counts
	// one format.
	ASSERT_EQ(api.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_OK);
	EXPECT_TRUE(lastRequest().encrypted);
	EXPECT_EQ(lastRequest().command, 0xB2);
	EXPECT_EQ(model.state().formats, 1u);
}

TEST_F(HalboModule, KeyIsOfferedEvenWhenTheFeatureWordLacksTheChannel)
{
	// The legacy identity's feature word lacks the channel bit.
	model.setIdentity(legacyModule());
	start();
	ASSERT_FALSE(adapter.getFeature()->supportCommCrypt);
	const size_t from = mark();
	arm(kKey);
	// Arming still sends the key offer, B5, once and in plain.
	EXPECT_EQ(commandsSince(from), (std::vector<uint8_t>{ 0xB5 }));
	EXPECT_FALSE(lastRequest().encrypted);
	EXPECT_EQ(model.state().keyOffers, 1u);
	EXPECT_EQ(model.state().key, std::optional<Bytes>(kKey));
}

TEST_F(HalboModule, KeyNeedsNoStartFirst)
{
	// With no start, hence no A1 or B1, arming sends B5 alone and the module still takes the key.
	arm(kKey);
	EXPECT_EQ(commandsSince(0), (std::vector<uint8_t>{ 0xB5 }));
	EXPECT_EQ(model.state().key, std::optional<Bytes>(kKey));
}

TEST_F(HalboModule, ModuleStatusDecidesTheKey)
{
	start();
	/* A key wrapped for another module cannot be opened: refused, not armed. */
	FPModuleDevSettings other = settingsFor(model);
	// The default settings' public key replaces this model's key, so the host wraps the key for
	// another module.
	other.modulePublicKey = FPModuleDevSettings().modulePublicKey;
	FPModuleDevSettings::install(other);
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, kKey.data(), kKey.size()),
		  COS_DEV_FP_COMMON_ERROR);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	// B5 was still sent; the refusal came from the module's status.
	EXPECT_EQ(lastRequest().command, 0xB5);

	// With the right settings back, a dropped reply to B5 gives the transport code
	// COS_COMMUNICATE_FAIL.
	sim.script(0xB5, { FpReply::drop() });
	FPModuleDevSettings::install(settingsFor(model));
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, kKey.data(), kKey.size()),
		  COS_COMMUNICATE_FAIL);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
}

TEST_F(HalboModule, NoKeyDisarmsAndKeepsTheKeyForLater)
{
	start();
	arm(kKey);
	const size_t from = mark();
	// A null key with a nonzero length disarms, as does a key pointer with length 0 below.
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, nullptr, 16), COS_OK);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	arm(kKey);
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, kKey.data(), 0), COS_OK);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	/* Disarming is local; only the re-arming went to the module. */
	EXPECT_EQ(commandsSince(from), (std::vector<uint8_t>{ 0xB5 }));
}

TEST_F(HalboModule, KeyOfAnotherLengthIsRefusedBeforeTheModuleTakesIt)
{
	// 8, 24 and one over CmdCryptParam::kBufferSize are each refused with COS_DATA_LEN_ERROR
	// before any command; the 16-byte kKey is accepted elsewhere.
	for (size_t length : { size_t(8), size_t(24), CmdCryptParam::kBufferSize + 1 }) {
		SCOPED_TRACE(length);
		const Bytes odd(length, 0x42);
		EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, odd.data(), odd.size()),
			  COS_DATA_LEN_ERROR);
		EXPECT_TRUE(disk.commands().empty());
	}
}

TEST_F(HalboModule, StartFailuresAreReturned)
{
	struct Case {
		const char *name;
		int command;
		FpReply reply;
		COSRet expected;
	};
	// Each row scripts one reply for one of the two start commands and expects its code back from
	// initdevice.
	const Case cases[] = {
		{ "identity refused", 0xA1, FpReply::withStatus(0xFC), COS_COMMAND_INVALID },
		{ "identity cut short", 0xA1, FpReply::ok(Bytes(20, 0x31)), COS_RECEIVE_DATA_INVALID },
		{ "no IV", 0xB1, FpReply::withStatus(0xF2), COS_DEV_FP_COMMON_ERROR },
		{ "gone before the IV", 0xB1, FpReply::drop(), COS_COMMUNICATE_FAIL },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		sim.script(c.command, { c.reply });
		EXPECT_EQ(api.initdevice(handle(), nullptr, nullptr, 0), c.expected);
	}
}

TEST_F(HalboModule, WithoutTransportEveryChannelOperationIsRefused)
{
	// Without a transport every call below returns COS_BASEAPI_INVALID, and no command reaches the
	// module.
	DevAPI_HalboModule orphan(nullptr, kCosType);
	_COSAPI_DevInfo info{};
	unsigned char signature[64];
	size_t length = sizeof(signature);
	EXPECT_EQ(orphan.initdevice(handle(), nullptr, nullptr, 0), COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.getDeviceInfo(handle(), nullptr, 0x18, &info), COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.setCommCryptKey(handle(), nullptr, kKey.data(), kKey.size()),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.setCommCryptKey(handle(), nullptr, nullptr, 0), COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.importCommCryptKey(handle(), nullptr, kKey.data(), kKey.size()),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.signWithSM2(handle(), nullptr, kKey.data(), kKey.size(), signature, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_BASEAPI_INVALID);
	EXPECT_TRUE(disk.commands().empty());
}

} /* namespace */
} /* namespace halbodevtest */
