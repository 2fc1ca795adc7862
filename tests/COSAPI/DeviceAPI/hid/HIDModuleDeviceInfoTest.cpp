/* Device information of the HID module class: the supported mask without
 * the chip id, the caller's context on every exchange, and bad replies. */
#include <gtest/gtest.h>

#include <random>

#include "HIDModuleFixture.h"

namespace {

using namespace hiddevtest;

class DeviceInfo : public HIDModule
{
};

TEST_F(DeviceInfo, ChipIdAndTheDriversConnectRequestAreRefusedUnsent)
{
	// The class reports mask 0x169818. Requests carrying the 0x200000 bit, alone or within
	// 0x361800, are refused as unsupported with nothing written, while a null info pointer is an
	// argument error.
	uint32_t mask = 0;
	ASSERT_EQ(api.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0x169818u);
	EXPECT_EQ(api.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
	_COSAPI_DevInfo info{};
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, 0x200000, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, 0x361800, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, 0x18, nullptr), COS_ARGUMENTBAD);
	EXPECT_TRUE(hid.writtenReports().empty());
}

TEST_F(DeviceInfo, EveryFieldFromItsCommandWithTheCallersContext)
{
	start();
	_cosDeviceContext ctx{};
	ctx.hasTimeout = 1;
	ctx.timeout = 128;
	// Baselines for the call log and the request log, so only this request's exchanges are
	// checked.
	const size_t calls = endpoint.calls().size();
	const size_t m = mark();
	_COSAPI_DevInfo info{};
	ASSERT_EQ(api.getDeviceInfo(handle(), &ctx, 0x169818, &info), COS_OK);
	// The full mask takes four commands, in order: A1, B7, A7 and A9.
	EXPECT_EQ(commandsSince(m), (std::vector<uint8_t>{ 0xA1, 0xB7, 0xA7, 0xA9 }));

	EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32),
		  ascii("SN-0123456789ABCFPM-Z72-00000001"));
	const auto *word = reinterpret_cast<const unsigned char *>(&info.featureWord);
	// Read as raw bytes in memory order, the feature word must be 01 00 00 0C.
	EXPECT_EQ(Bytes(word, word + 4), hex("01 00 00 0C"));
	EXPECT_EQ(info.recordCapacity, 0x64u);
	EXPECT_EQ(info.firstRecordIndex, 0x02u);
	EXPECT_EQ(info.moduleValueA, 7u);
	EXPECT_EQ(info.moduleValueB, 7u);
	EXPECT_EQ(info.productId, 0x1234u);
	EXPECT_STREQ(info.firmwareVersion, "KVFP-Z7 V1.12");

	/* No private copy with a longer time-out: 128 ms on every call. */
	const auto after = endpoint.calls();
	ASSERT_GT(after.size(), calls);
	for (size_t i = calls; i < after.size(); ++i) {
		EXPECT_TRUE(after[i].hasTimeout);
		EXPECT_EQ(after[i].timeoutMs, 128u);
	}
	// The caller's context itself is left unchanged.
	EXPECT_EQ(ctx.timeout, 128u);
}

TEST_F(DeviceInfo, BeforeTheChannelStartsTheProductIdIsTheCustomerFallback)
{
	// Without start(), the product id comes back as 0xFFFF and no request reaches the module.
	_COSAPI_DevInfo info{};
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, COSAPI_DEVINFO_PRODUCTID, &info), COS_OK);
	EXPECT_EQ(info.productId, 0xFFFFu);
	EXPECT_TRUE(module.requests().empty());
}

TEST_F(DeviceInfo, FailuresMapToTheModuleCodes)
{
	struct Row {
		const char *what;
		FpReply reply;
		COSRet result;
	};
	// Each row scripts one reply to A1 and gives the expected return. A 37-byte payload, one short
	// of the 38 bytes the bad-CRC row uses, is refused as invalid data.
	const Row rows[] = {
		{ "refused", FpReply::withStatus(0xFC), COS_COMMAND_INVALID },
		{ "busy", FpReply::withStatus(0xFA), COS_DEV_STATE_INVALID },
		{ "short block", FpReply::ok(Bytes(37, 0x01)), COS_RECEIVE_DATA_INVALID },
		{ "lost", FpReply::drop(), COS_COMMUNICATE_FAIL },
		{ "crc status", FpReply::withStatus(0xFF), COS_COMMAND_CRC_ERROR },
		{ "bad crc", [] { FpReply r = FpReply::ok(Bytes(38, 0)); r.badCrc = true; return r; }(),
		  COS_RECEIVE_DATA_INVALID },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		module.script(0xA1, { row.reply });
		_COSAPI_DevInfo info{};
		EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, 0x1818, &info), row.result);
		// The record capacity stays zero on every failure, so no partial result is written.
		EXPECT_EQ(info.recordCapacity, 0u);
	}
}

TEST_F(DeviceInfo, SilentModuleEndsInAnErrorNotAHang)
{
	// A reply that never comes must end in COS_RECEIVE_DATA_INVALID under the fake clock rather
	// than blocking.
	module.script(0xB7, { FpReply::silence() });
	_COSAPI_DevInfo info{};
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, COSAPI_DEVINFO_MODULEVALUE, &info),
		  COS_RECEIVE_DATA_INVALID);
}

/* Random and mutated reply payloads never crash or overrun (ASan watches). */
TEST(HIDModuleFuzz, RandomRepliesGiveACodeNeverACrash)
{
	cosapi::test::FakeClock clock;
	HidKeySim hid;
	FpSimDevice device(hid);
	ASSERT_NE(device.handle(), nullptr);
	BaseAPIEx_HIDKey adapter;
	DevAPI_HIDMOCFPModule api(&adapter, kCosType);
	// The fixed seed makes the 300 rounds repeatable.
	std::mt19937 rng(4103);
	const Bytes sound = cat(hex("EF01FFFF 00 00 0029 00 0000000C 64 02"), Bytes(32, 0x30));
	for (int i = 0; i < 300; ++i) {
		Bytes reply;
		// Odd rounds send up to 89 random bytes. Even rounds corrupt three bytes of a well-formed
		// reply, then cut it or pad it with 5A to a random length below its size plus 8.
		if (i % 2) {
			reply.resize(rng() % 90);
			for (auto &b : reply)
				b = static_cast<uint8_t>(rng());
		} else {
			reply = sound;
			for (int k = 0; k < 3; ++k)
				reply[rng() % reply.size()] = static_cast<uint8_t>(rng());
			reply.resize(rng() % (reply.size() + 8), 0x5A);
		}
		hid.setHandler([reply](const HidKeySim::Bytes &) { return reply; });
		_COSAPI_DevInfo info{};
		// The return code is ignored; the test only requires that no round crashes or overruns.
		const COSRet ret = api.getDeviceInfo(device.handle(), nullptr, 0x169818, &info);
		(void)ret;
	}
}

} /* namespace */
