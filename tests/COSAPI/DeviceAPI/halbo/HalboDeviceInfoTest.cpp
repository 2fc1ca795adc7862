/* Device information of the Halbo module: the supported set, the commands
 * each request sends and the fields it fills. */
#include "HalboModuleFixture.h"

#include <cstring>

namespace halbodevtest {
namespace {

// Device-information bits as getDeviceInfo and getSupportedDevInfo use them in these tests.
constexpr uint32_t kSerial = 0x8, kFeature = 0x10, kCapacity = 0x800, kFirstIndex = 0x1000;
constexpr uint32_t kValueA = 0x20000, kProductId = 0x40000, kValueB = 0x100000;
constexpr uint32_t kFirmware = 0x8000, kChipId = 0x200000;

TEST_F(HalboModule, SupportedSetLacksFirmwareTextAndChipId)
{
	uint32_t mask = 0;
	ASSERT_EQ(api.getSupportedDevInfo(&mask), COS_OK);
	// 0x161818 is the OR of the seven bits 0x8, 0x10, 0x800, 0x1000, 0x20000, 0x40000 and
	// 0x100000; kFirmware 0x8000 and kChipId 0x200000 are not in it.
	EXPECT_EQ(mask, 0x161818u);
	EXPECT_EQ(mask, kSerial | kFeature | kCapacity | kFirstIndex | kValueA | kProductId | kValueB);

	_COSAPI_DevInfo info{};
	/* Including the biometric framework's request at connection. */
	for (uint32_t flags : { kFirmware, kChipId, kSerial | kFirmware, 0x361800u }) {
		SCOPED_TRACE(flags);
		// One unsupported bit refuses the whole request; 0x361800 is kChipId plus five supported
		// bits.
		EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, flags, &info), COS_NOT_SUPPORTED);
	}
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, kSerial, nullptr), COS_ARGUMENTBAD);
	// None of the refused requests sent a command.
	EXPECT_TRUE(disk.commands().empty());
}

TEST_F(HalboModule, EveryFieldFromTheModule)
{
	start();
	const size_t from = mark();
	_COSAPI_DevInfo info;
	// Filling with CC makes any field the call leaves unwritten show.
	std::memset(&info, 0xCC, sizeof(info));
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, 0x161818, &info), COS_OK);
	// Three commands: A1 for the identity, then B7 and A7.
	EXPECT_EQ(commandsSince(from), (std::vector<uint8_t>{ 0xA1, 0xB7, 0xA7 }));

	EXPECT_EQ(std::memcmp(info.pbSerialNumber, "SN-0123456789ABCFPM-Z72-00000001", 32), 0);
	const unsigned char word[4] = { 0x01, 0x00, 0x00, 0x0C }; /* first byte plus one */
	EXPECT_EQ(std::memcmp(&info.featureWord, word, 4), 0);
	EXPECT_EQ(info.recordCapacity, 100u);
	EXPECT_EQ(info.firstRecordIndex, 2u);
	EXPECT_EQ(info.moduleValueA, 7u);
	EXPECT_EQ(info.moduleValueB, 7u);
	EXPECT_EQ(info.productId, 0x1234u);
}

TEST_F(HalboModule, ProductIdOfAModuleWithoutTheCommandIsItsCustomerId)
{
	model.setIdentity(legacyModule());
	start();
	const size_t from = mark();
	_COSAPI_DevInfo info{};
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, kProductId, &info), COS_OK);
	// The legacy module's product ID needs no command once start has read the identity.
	EXPECT_TRUE(commandsSince(from).empty());
	EXPECT_EQ(info.productId, 3u);
}

TEST_F(HalboModule, ModuleAndTransportFailuresMapToTheirCodes)
{
	struct Case {
		const char *name;
		FpReply reply;
		COSRet expected;
	};
	// The too-short reply has 37 bytes, one fewer than the 38 of the good reply in the mutation
	// test; silence counts as bad data and a dropped reply as a transport failure.
	const Case cases[] = {
		{ "refused", FpReply::withStatus(0xFC), COS_COMMAND_INVALID },
		{ "busy", FpReply::withStatus(0xF0), COS_DEV_WAITING },
		{ "too short", FpReply::ok(Bytes(37, 0x30)), COS_RECEIVE_DATA_INVALID },
		{ "silent", FpReply::silence(), COS_RECEIVE_DATA_INVALID },
		{ "gone", FpReply::drop(), COS_COMMUNICATE_FAIL },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		sim.script(0xA1, { c.reply });
		_COSAPI_DevInfo info{};
		EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, kSerial, &info), c.expected);
	}
	/* The module still answers afterwards. */
	_COSAPI_DevInfo info{};
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, kSerial, &info), COS_OK);
}

/* Whatever the data-in of the information read holds, the answer is a code,
 * never a crash or an overrun. */
TEST_F(HalboModule, MutatedInformationRepliesGiveCodes)
{
	// A fixed seed and a linear congruential step, so every run replays the same 200 replies.
	uint32_t seed = 0x4A1B0u;
	auto next = [&seed]() {
		seed = seed * 1103515245u + 12345u;
		return seed >> 16;
	};
	// A good reply: six header bytes and a 32-character serial, 38 bytes in all.
	const Bytes good = cat(hex("00 00 00 0C 64 02"), ascii("SN-0123456789ABCFPM-Z72-00000001"));
	for (int i = 0; i < 200; ++i) {
		Bytes data = good;
		// Cuts or grows the reply to 0 to 45 bytes, padding with 5A.
		data.resize(next() % (good.size() + 8), 0x5A);
		// Flips up to three random bytes, each by a nonzero mask.
		for (unsigned n = next() % 4; n > 0 && !data.empty(); --n)
			data[next() % data.size()] ^= static_cast<unsigned char>(1 + next() % 255);
		// The status is 00 about two times in three, otherwise random.
		const uint8_t status = (next() % 3) ? 0x00 : static_cast<uint8_t>(next());
		Bytes wire = cat(Bytes{ status }, data);
		FpReply reply = FpReply::ok();
		if (next() % 2) {
			reply = FpReply::withStatus(status, data);
		} else {
			/* A frame whose length field may disagree with what follows. */
			Bytes raw = cat(hex("EF01FFFF 00 00"), Bytes{ static_cast<unsigned char>(next()),
								      static_cast<unsigned char>(next()) });
			// Two random length bytes follow EF01FFFF 00 00, then the status and data.
			reply = FpReply::rawBytes(cat(raw, wire));
		}
		sim.script(0xA1, { reply });
		_COSAPI_DevInfo info{};
		// 0x1818 asks for serial, feature word, capacity and first index.
		const COSRet ret = api.getDeviceInfo(handle(), nullptr, 0x1818, &info);
		if (ret == COS_OK) {
			// A success counts only when the data held at least the 38 bytes of a full reply.
			EXPECT_GE(data.size(), 38u);
		}
	}
}

} /* namespace */
} /* namespace halbodevtest */
