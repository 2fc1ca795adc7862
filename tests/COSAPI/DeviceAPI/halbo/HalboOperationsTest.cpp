/* The Halbo module's other commands: the loader switch that reads no reply,
 * signing, formatting and key import. */
#include "HalboModuleFixture.h"

namespace halbodevtest {
namespace {

// The switch goes out as exactly one SCSI write command block and no read follows. The body is the
// command byte FD followed by the first loader argument the fixture gave the model, and it travels
// unencrypted. The model then records loader version 1.
TEST_F(HalboModule, LoaderSwitchIsWrittenAndNoReplyIsRead)
{
	ASSERT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_OK);
	const auto commands = disk.commands();
	ASSERT_EQ(commands.size(), 1u);
	EXPECT_EQ(commands[0].commandBlock, ScsiFpModule::writeCommandBlock());
	EXPECT_EQ(lastRequest().command, 0xFD);
	EXPECT_EQ(lastRequest().body, cat(hex("FD"), testLoaderV1()));
	EXPECT_FALSE(lastRequest().encrypted);
	EXPECT_EQ(model.state().loaderVersion, 1);
}

// The model is set to reset on the switch and never answer, yet toLoader still returns COS_OK,
// because this class reads no reply. The HID class returns COS_COMMUNICATE_FAIL for the same
// reset.
TEST_F(HalboModule, LoaderSwitchOnAModuleThatResetsAtOnceSucceeds)
{
	start();
	arm(hex("00112233445566778899AABBCCDDEEFF"));
	model.setResetOnLoaderSwitch(true);
	EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_OK);
	/* Plain even on an armed channel: the loader has no channel. */
	EXPECT_FALSE(lastRequest().encrypted);
	EXPECT_EQ(disk.commands().back().commandBlock, ScsiFpModule::writeCommandBlock());
}

TEST_F(HalboModule, LoaderSwitchTakesVersionOneOnly)
{
	// Modes 0, 2 and 3 are each refused with COS_ARGUMENTBAD. The disk's command log stays empty
	// afterwards, so the mode check comes before any transfer.
	for (int mode : { 0, 2, 3 }) {
		SCOPED_TRACE(mode);
		EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, mode), COS_ARGUMENTBAD);
	}
	EXPECT_TRUE(disk.commands().empty());
}

TEST_F(HalboModule, LoaderSwitchReturnsAFailedWrite)
{
	// The handler makes the simulated disk fail the write. That failure surfaces as
	// COS_COMMUNICATE_FAIL, unlike the missing reply, which goes unnoticed.
	scsi.setHandler([](const ScsiFpRequest &) {
		ScsiFpAnswer a;
		a.failWrite = true;
		return a;
	});
	EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_COMMUNICATE_FAIL);
}

TEST_F(HalboModule, SignatureVerifiesUnderTheModuleKey)
{
	start();
	arm(hex("00112233445566778899AABBCCDDEEFF"));
	const Bytes message = ascii("halbo signing test");
	// A null output buffer with a length pointer asks only for the size, and needed becomes 64.
	// That query still sends a B4 request, which is why the model counts two signed messages after
	// the second call.
	size_t needed = 0;
	ASSERT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(), nullptr, &needed),
		  COS_OK);
	EXPECT_EQ(needed, 64u);
	Bytes signature(64);
	size_t length = signature.size();
	ASSERT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(),
				  signature.data(), &length),
		  COS_OK);
	EXPECT_TRUE(lastRequest().encrypted);
	EXPECT_EQ(lastRequest().body, cat(hex("B4"), message));
	ASSERT_EQ(model.state().signedMessages.size(), 2u);
	EXPECT_EQ(model.state().signedMessages.back(), message);

	// A buffer one byte short of 64 gives COS_BUFFER_TOO_SMALL and leaves the caller's length at
	// 63 instead of raising it. A null length pointer is an argument error.
	size_t shortLength = 63;
	EXPECT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(),
				  signature.data(), &shortLength),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(shortLength, 63u);
	EXPECT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(),
				  signature.data(), nullptr),
		  COS_ARGUMENTBAD);
}

TEST_F(HalboModule, ImportHandsTheBytesOverPlain)
{
	start();
	arm(hex("00112233445566778899AABBCCDDEEFF"));
	const Bytes blob = hex("A1A2A3A4 B1B2B3B4");
	ASSERT_EQ(api.importCommCryptKey(handle(), nullptr, blob.data(), blob.size()), COS_OK);
	EXPECT_FALSE(lastRequest().encrypted);
	EXPECT_EQ(model.state().imported, blob);
	/* The channel stays armed. */
	EXPECT_EQ(adapter.getActiveCryptParam(), &adapter.getChannelCryptParam());

	// The next reply to command B0, the import, carries status F6. The class returns that status
	// as COS_DEV_STORAGE_ERROR.
	sim.script(0xB0, { FpReply::withStatus(0xF6) });
	EXPECT_EQ(api.importCommCryptKey(handle(), nullptr, blob.data(), blob.size()),
		  COS_DEV_STORAGE_ERROR);
}

TEST_F(HalboModule, FormatOnThePlainChannelAndItsRefusal)
{
	// No start() and no key here, so format travels plain, and its body is only the command byte
	// B2. Argument 7 is accepted just as 0 is. A scripted status FA is then returned as
	// COS_DEV_STATE_INVALID.
	ASSERT_EQ(api.formatDevice(handle(), nullptr, 7, nullptr, 0), COS_OK);
	EXPECT_FALSE(lastRequest().encrypted);
	EXPECT_EQ(lastRequest().body, hex("B2"));
	sim.script(0xB2, { FpReply::withStatus(0xFA) });
	EXPECT_EQ(api.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_DEV_STATE_INVALID);
}

} /* namespace */
} /* namespace halbodevtest */
