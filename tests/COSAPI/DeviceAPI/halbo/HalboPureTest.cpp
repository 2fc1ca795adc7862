/* The Halbo module API without module commands, and the operations neither
 * class offers. */
#include "HalboModuleFixture.h"

#include "COSAPI/DeviceAPI/DevAPI_HalboModulePure.h"

namespace halbodevtest {
namespace {

// Puts the pure class beside the fixture's api on the same adapter and disk, so both can be
// checked against one disk command log.
class HalboPure : public HalboModule
{
protected:
	DevAPI_HalboModulePure pure{ &adapter };
};

TEST_F(HalboPure, ReportsNoDeviceInformationAndSendsNothing)
{
	// The mask is preset to all ones, so the test proves the call overwrites it with zero rather
	// than leaving it untouched.
	uint32_t mask = 0xFFFFFFFF;
	ASSERT_EQ(pure.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);
	EXPECT_EQ(pure.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);

	_COSAPI_DevInfo info{};
	// Every flag value, from zero to all bits, is refused with COS_NOT_SUPPORTED. A null info
	// pointer gets the same code, so the pure class checks no argument before refusing.
	for (uint32_t flags : { 0u, 0x18u, 0x361800u, 0xFFFFFFFFu }) {
		SCOPED_TRACE(flags);
		EXPECT_EQ(pure.getDeviceInfo(handle(), nullptr, flags, &info), COS_NOT_SUPPORTED);
		EXPECT_EQ(pure.getDeviceInfo(handle(), nullptr, flags, nullptr), COS_NOT_SUPPORTED);
	}
	/* The connection's start-up needs no I/O either. */
	EXPECT_EQ(pure.initdevice(handle(), nullptr, nullptr, 0), COS_OK);
	EXPECT_TRUE(disk.commands().empty());
}

TEST_F(HalboPure, RawFrameTravelsPlainAndComesBackUnmapped)
{
	// The frame is handed over as it is; its last byte, B7, is the command the module sees,
	// unencrypted.
	const Bytes frame = hex("EF01FFFF 00 00 0001 B7");
	// A null output with a length pointer is a length query. It still performs an exchange, and
	// the reply is at least 12 bytes long.
	size_t needed = 0;
	ASSERT_EQ(pure.sendCommand(handle(), nullptr, frame.data(), frame.size(),
				   static_cast<unsigned char *>(nullptr), &needed),
		  COS_OK);
	ASSERT_GE(needed, 12u);

	std::vector<unsigned char> out(needed);
	size_t length = out.size();
	/* Through the variadic slot, as the facade calls it. */
	DevAPI &slot = pure;
	ASSERT_EQ(slot.sendCommand(handle(), nullptr, frame.data(), frame.size(), out.data(), &length),
		  COS_OK);
	// The filled length equals the queried one, so the second exchange returned a reply of the
	// same size.
	EXPECT_EQ(length, needed);
	/* Status 00 and the module value 07, as the module framed them. */
	EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), hex("EF01FFFF 00 00 0002 00 07"));
	EXPECT_FALSE(lastRequest().encrypted);
	EXPECT_EQ(lastRequest().command, 0xB7);

	// A buffer one byte too small is refused with COS_BUFFER_TOO_SMALL, and the length stays as
	// the caller gave it rather than being raised to the needed size.
	size_t shortLength = needed - 1;
	EXPECT_EQ(pure.sendCommand(handle(), nullptr, frame.data(), frame.size(), out.data(),
				   &shortLength),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(shortLength, needed - 1);
}

TEST_F(HalboPure, RawFrameRefusesMissingArgumentsBeforeAnyIo)
{
	const Bytes frame = hex("EF01FFFF 00 00 0001 B7");
	unsigned char out[16];
	size_t length = sizeof(out);
	// An instance without an adapter, a null frame and a null length pointer each give
	// COS_BASEAPI_INVALID. The disk log stays empty, so all three checks come before any transfer.
	DevAPI_HalboModulePure orphan(nullptr);
	EXPECT_EQ(orphan.sendCommand(handle(), nullptr, frame.data(), frame.size(), out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(pure.sendCommand(handle(), nullptr, static_cast<const unsigned char *>(nullptr),
				   frame.size(), out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(pure.sendCommand(handle(), nullptr, frame.data(), frame.size(), out,
				   static_cast<size_t *>(nullptr)),
		  COS_BASEAPI_INVALID);
	EXPECT_TRUE(disk.commands().empty());
}

TEST_F(HalboPure, OperationsNeitherClassOffers)
{
	const Bytes frame = hex("EF01FFFF 00 00 0001 B7");
	unsigned char out[64];
	size_t length = sizeof(out);
	// Both classes are reached through the base pointer, so these four refusals hold for the pure
	// class and for its subclass alike.
	for (DevAPI *target : { static_cast<DevAPI *>(&pure), static_cast<DevAPI *>(&api) }) {
		EXPECT_EQ(target->sendCommandEx(handle(), nullptr, 1, frame.data(), frame.size(), out,
						&length),
			  COS_NOT_SUPPORTED);
		EXPECT_EQ(target->clearCOS(handle(), nullptr), COS_NOT_SUPPORTED);
		EXPECT_EQ(target->controlLED(handle(), nullptr, 0, 1), COS_NOT_SUPPORTED);
		EXPECT_EQ(target->setUSBSelectiveSuspend(handle(), nullptr, 2000), COS_NOT_SUPPORTED);
	}
	/* The channel and loader operations belong to the subclass only. */
	const Bytes key(16, 0x11);
	// The pure class refuses these without I/O, even though the fixture's api implements them on
	// the same adapter.
	EXPECT_EQ(pure.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_NOT_SUPPORTED);
	EXPECT_EQ(pure.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_NOT_SUPPORTED);
	EXPECT_EQ(pure.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_NOT_SUPPORTED);
	EXPECT_TRUE(disk.commands().empty());
}

} /* namespace */
} /* namespace halbodevtest */
