/* Module commands of the HID module class: the boot-loader switch (mode 1
 * only, every exchange failure returned), firmware clear, signing, and the
 * refusals of a class without transport. */
#include <gtest/gtest.h>

#include "HIDModuleFixture.h"

namespace {

using namespace hiddevtest;

class Operations : public HIDModule
{
};

TEST_F(Operations, LoaderSwitchTakesModeOneOnly)
{
	// Mode 1 sends FD with the first loader argument, plain, and the model records loader version
	// 1.
	ASSERT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_OK);
	EXPECT_EQ(lastRequest().body, cat(hex("FD"), testLoaderV1()));
	EXPECT_FALSE(lastRequest().encrypted);
	EXPECT_EQ(model.state().loaderVersion, 1);

	// Modes 0, 2, 3 and -1 are refused and the request count does not move, so the mode check
	// comes before any I/O.
	const size_t m = mark();
	for (int mode : { 0, 2, 3, -1 }) {
		SCOPED_TRACE(mode);
		EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, mode), COS_ARGUMENTBAD);
	}
	EXPECT_EQ(mark(), m);
}

TEST_F(Operations, LoaderSwitchReturnsEveryExchangeFailure)
{
	/* A module that resets without answering: the lost connection is reported. */
	model.setResetOnLoaderSwitch(true);
	// Unlike the Halbo class, this class reads a reply. A module that resets therefore yields
	// COS_COMMUNICATE_FAIL, even though FD was sent once.
	EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_COMMUNICATE_FAIL);
	EXPECT_EQ(commandsSince(0), (std::vector<uint8_t>{ 0xFD }));
	// The reset is turned off again so that the scripted replies below get answered.
	model.setResetOnLoaderSwitch(false);

	struct Row {
		const char *what;
		FpReply reply;
		COSRet result;
	};
	// The two-byte fragment EF01 is too short to be a frame and is taken as invalid data.
	const Row rows[] = {
		{ "refused", FpReply::withStatus(0xFC), COS_COMMAND_INVALID },
		{ "busy", FpReply::withStatus(0xFA), COS_DEV_STATE_INVALID },
		{ "corrupt", FpReply::rawBytes(hex("EF01")), COS_RECEIVE_DATA_INVALID },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		module.script(0xFD, { row.reply });
		// fpModuleToLoader is called directly here and gives the same mapped codes per row.
		EXPECT_EQ(api.fpModuleToLoader(handle(), nullptr), row.result);
	}
}

TEST_F(Operations, ClearFirmwareSendsTheEraseAuthorization)
{
	DevAPI &base = api;
	// clearCOS, reached through the base reference, sends FE followed by the erase authorization.
	// The refusal scripted for FE then reaches clearUserCOS, so it sends FE too.
	ASSERT_EQ(base.clearCOS(handle(), nullptr), COS_OK);
	EXPECT_EQ(lastRequest().body, cat(hex("FE"), testEraseBlock()));
	EXPECT_TRUE(model.state().firmwareCleared);

	module.script(0xFE, { FpReply::withStatus(0xFC) });
	EXPECT_EQ(api.clearUserCOS(handle(), nullptr), COS_COMMAND_INVALID);
}

TEST_F(Operations, SignatureComesBackByTheOutputRule)
{
	// Three identical 64-byte replies are scripted, so every call that may reach the module gets
	// the 5C signature.
	module.script(0xB4, { FpReply::ok(Bytes(64, 0x5C)), FpReply::ok(Bytes(64, 0x5C)),
			      FpReply::ok(Bytes(64, 0x5C)) });
	const Bytes message = ascii("message");
	size_t length = 0;
	ASSERT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(), nullptr,
				  &length),
		  COS_OK);
	EXPECT_EQ(length, 64u);
	EXPECT_EQ(lastRequest().body, cat(hex("B4"), message));

	unsigned char out[64];
	length = 63;
	EXPECT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(), out, &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 63u);
	length = sizeof(out);
	ASSERT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(), out, &length),
		  COS_OK);
	EXPECT_EQ(Bytes(out, out + length), Bytes(64, 0x5C));
	EXPECT_EQ(api.signWithSM2(handle(), nullptr, message.data(), message.size(), out, nullptr),
		  COS_ARGUMENTBAD);
}

TEST_F(Operations, WithoutTransportNothingIsSent)
{
	// Every operation of an instance without an adapter returns COS_BASEAPI_INVALID and writes no
	// report. costype still reports the type given at construction.
	DevAPI_HIDMOCFPModule orphan(nullptr, kCosType);
	_COSAPI_DevInfo info{};
	const Bytes key(16, 0x33);
	size_t length = 0;
	EXPECT_EQ(orphan.getDeviceInfo(handle(), nullptr, 0x18, &info), COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.signWithSM2(handle(), nullptr, key.data(), key.size(), nullptr, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.clearCOS(handle(), nullptr), COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.setCommCryptKey(handle(), nullptr, key.data(), key.size()),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(orphan.importCommCryptKey(handle(), nullptr, key.data(), key.size()),
		  COS_BASEAPI_INVALID);
	EXPECT_TRUE(hid.writtenReports().empty());
	EXPECT_EQ(orphan.costype(), kCosType);
}

} /* namespace */
