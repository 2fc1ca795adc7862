/* The bare HID module class: lock set-up, raw commands, and nothing else;
 * the refusals both classes share. */
#include <gtest/gtest.h>

#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModulePure.h"
#include "HIDModuleFixture.h"

namespace {

using namespace hiddevtest;

class PureClass : public HIDModule
{
protected:
	// The bare class sits on the fixture's adapter, so its effect on the lock and the crypt
	// parameters shows through that adapter.
	DevAPI_HIDMOCFPModulePure pure{ &adapter };
};

TEST_F(PureClass, ReportsNoDeviceInformation)
{
	// The mask is preset to all ones, which shows the call clears it to zero.
	uint32_t mask = 0xFFFFFFFF;
	ASSERT_EQ(pure.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);
	_COSAPI_DevInfo info{};
	for (uint32_t flags : { 0u, 0x18u, 0x361800u, 0xFFFFFFFFu }) {
		EXPECT_EQ(pure.getDeviceInfo(handle(), nullptr, flags, &info), COS_NOT_SUPPORTED);
		EXPECT_EQ(pure.getDeviceInfo(handle(), nullptr, flags, nullptr), COS_NOT_SUPPORTED);
	}
	DevAPI_HIDMOCFPModulePure orphan(nullptr);
	// Even with no adapter and a null handle, the refusal is COS_NOT_SUPPORTED, not an
	// invalid-argument code.
	EXPECT_EQ(orphan.getDeviceInfo(nullptr, nullptr, 0, nullptr), COS_NOT_SUPPORTED);
	EXPECT_TRUE(hid.writtenReports().empty());
}

TEST_F(PureClass, InitdeviceOnlySetsUpTheLock)
{
	const char path[] = "hid&vid_1234&pid_5678";
	// initdevice only sets up the lock. There are no reports, no transport calls and no active
	// channel. Without an adapter it returns COS_BASEAPI_INVALID.
	ASSERT_EQ(pure.initdevice(handle(), nullptr, pathOf(path), sizeof(path) - 1), COS_OK);
	EXPECT_NE(adapter.getLockHandle(), nullptr);
	EXPECT_TRUE(hid.writtenReports().empty());
	EXPECT_TRUE(endpoint.calls().empty());
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);

	DevAPI_HIDMOCFPModulePure orphan(nullptr);
	EXPECT_EQ(orphan.initdevice(handle(), nullptr, pathOf(path), sizeof(path) - 1),
		  COS_BASEAPI_INVALID);
}

TEST_F(PureClass, RawFrameGoesOutInAReportAndComesBackUnmapped)
{
	const Bytes frame = hex("EF01FFFF 00 00 0001 B7");
	unsigned char out[64];
	size_t length = sizeof(out);
	DevAPI &base = pure;
	ASSERT_EQ(base.sendCommand(handle(), nullptr, frame.data(), frame.size(), out, &length),
		  COS_OK);
	// The reply frame comes back exactly as the module sent it, status byte 00 included, without
	// being mapped to a COSRet.
	EXPECT_EQ(Bytes(out, out + length), hex("EF01FFFF 00 00 0002 00 07"));

	/* One report: header, command byte, total 11, the frame and its CRC. */
	const auto reports = hid.writtenReports();
	ASSERT_EQ(reports.size(), 1u);
	EXPECT_EQ(Bytes(reports[0].begin(), reports[0].begin() + 7), hex("4B52564E C0 000B"));
	// The frame sits at offset 7, right after the seven header bytes, and the module confirms its
	// CRC.
	EXPECT_EQ(Bytes(reports[0].begin() + 7, reports[0].begin() + 16), frame);
	EXPECT_TRUE(lastRequest().crcOk);

	/* A failing status is the caller's to read; null output asks the length. */
	module.script(0xB7, { FpReply::withStatus(0xE2) });
	// Type 1 is the framed path. The length query reports 9 bytes for a reply that carries only a
	// status.
	length = 0;
	ASSERT_EQ(base.sendCommandEx(handle(), nullptr, 1, frame.data(), frame.size(), nullptr,
				     &length),
		  COS_OK);
	EXPECT_EQ(length, 9u);
}

TEST_F(PureClass, RawBytesAndRefusals)
{
	/* Type 2: the bytes travel as they are; the module takes them raw. */
	const Bytes raw = hex("01 02 03 04 05");
	// The three bytes scripted for kRaw come back unchanged, and the module saw the five input
	// bytes exactly.
	module.script(FpModuleSim::kRaw, { FpReply::rawBytes(hex("AA BB CC")) });
	unsigned char out[16];
	size_t length = sizeof(out);
	ASSERT_EQ(pure.sendCommandEx(handle(), nullptr, 2, raw.data(), raw.size(), out, &length),
		  COS_OK);
	EXPECT_EQ(Bytes(out, out + length), hex("AA BB CC"));
	EXPECT_EQ(lastRequest().body, raw);

	// Type 3, a null input, a null length pointer and an instance without an adapter are all
	// refused, and the report count does not grow.
	const size_t before = hid.writtenReports().size();
	length = sizeof(out);
	EXPECT_EQ(pure.sendCommandEx(handle(), nullptr, 3, raw.data(), raw.size(), out, &length),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(pure.sendCommandEx(handle(), nullptr, 1, nullptr, 4, out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(pure.sendCommandEx(handle(), nullptr, 1, raw.data(), raw.size(), out, nullptr),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(pure.sendCommand(handle(), nullptr, nullptr, 4, out, &length),
		  COS_BASEAPI_INVALID);
	DevAPI_HIDMOCFPModulePure orphan(nullptr);
	EXPECT_EQ(orphan.sendCommand(handle(), nullptr, raw.data(), raw.size(), out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(hid.writtenReports().size(), before);
}

TEST_F(PureClass, LedAndAutosuspendAreNotSupportedByEitherClass)
{
	DevAPI &a = pure;
	DevAPI &b = api;
	// Both classes, reached through the base, refuse LED control and selective suspend without
	// writing a report.
	for (DevAPI *target : { &a, &b }) {
		EXPECT_EQ(target->controlLED(handle(), nullptr, 0, 1), COS_NOT_SUPPORTED);
		EXPECT_EQ(target->setUSBSelectiveSuspend(handle(), nullptr, 800), COS_NOT_SUPPORTED);
	}
	EXPECT_TRUE(hid.writtenReports().empty());
}

TEST_F(PureClass, ModuleCommandsAreLeftToTheSubclass)
{
	DevAPI &base = pure;
	// The bare class refuses module commands without I/O, even on an adapter its subclass drives.
	EXPECT_EQ(base.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_NOT_SUPPORTED);
	EXPECT_EQ(base.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_NOT_SUPPORTED);
	const Bytes key(16, 0x11);
	EXPECT_EQ(base.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_NOT_SUPPORTED);
	EXPECT_TRUE(hid.writtenReports().empty());
}

} /* namespace */
