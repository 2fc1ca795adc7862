/* Device information of the serial module families: what each asks the
 * module and with which time-out, what it reports as fixed values, and how
 * short, corrupt and refused replies come back. */
#include <random>

#include "SerialModuleFixture.h"

namespace serialdevtest {
namespace {

// The eight flags add up to 0x169818. That is the same mask the full classes report from
// getSupportedDevInfo in MasksAndRefusedRequests, so one call asks for every field they support.
constexpr uint32_t kAllInfo = 0x8 | 0x10 | 0x800 | 0x1000 | 0x20000 | 0x100000 | 0x40000 | 0x8000;

// One row per family: the commands one full information query sends after initdevice, the time-out
// each of those requests must carry, and the four numeric fields it must report.
struct InfoCase {
	Family family;
	std::vector<uint8_t> commands;   /* after initdevice */
	std::vector<uint64_t> timeouts;  /* of those requests */
	uint32_t capacity, firstIndex, valueA, valueB;
};

class SerialInfo : public SerialModule, public ::testing::WithParamInterface<InfoCase>
{
};

// initdevice runs first and the mark is taken after it, so the start-up commands are left out of
// the comparison. Only the requests of the single getDeviceInfo call are checked, in the order
// they were sent.
TEST_P(SerialInfo, FieldsCommandsAndTimeouts)
{
	const InfoCase &c = GetParam();
	auto api = makeFull(c.family, &adapter);
	ASSERT_EQ(init(*api), COS_OK);
	const size_t m = mark();
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	ASSERT_EQ(api->getDeviceInfo(handle(), ctx(), kAllInfo, &info), COS_OK);

	EXPECT_EQ(commandsSince(m), c.commands);
	const auto requests = sim.requests();
	// Only as many requests as the row lists time-outs for are checked. No key is set in this
	// test, so each one must go plain.
	for (size_t i = 0; i < c.timeouts.size(); ++i) {
		EXPECT_TRUE(requests[m + i].hasTimeout);
		EXPECT_EQ(requests[m + i].timeoutMs, c.timeouts[i]) << i;
		EXPECT_FALSE(requests[m + i].encrypted);
	}
	// The serial number is compared as 32 raw bytes with no terminator, not as a C string.
	EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32),
		  ascii("SN-0123456789ABCFPM-Z72-00000001"));
	// featureWord is compared as the four bytes it occupies in memory, not as a number.
	EXPECT_EQ(Bytes(reinterpret_cast<unsigned char *>(&info.featureWord),
			reinterpret_cast<unsigned char *>(&info.featureWord) + 4),
		  hex("01 00 00 0C"));
	// MOC reports capacity 0x64 (100) from index 2. The MOH families report 1000 from index 0.
	EXPECT_EQ(info.recordCapacity, c.capacity);
	EXPECT_EQ(info.firstRecordIndex, c.firstIndex);
	EXPECT_EQ(info.moduleValueA, c.valueA);
	EXPECT_EQ(info.moduleValueB, c.valueB);
	EXPECT_EQ(info.productId, 0x1234u);
	// firmwareVersion is read up to its NUL terminator.
	EXPECT_STREQ(reinterpret_cast<const char *>(info.firmwareVersion), "KVFP-Z7 V1.12");
}

// MOC sends A1, B7, A7, A9 at 300 ms each. MOH and MOH80 send A1, A7, A9 at the 1234 ms set in the
// fixture's context. G3 sends the same three at 300 ms. G3's 25 and 25 are the makeFull defaults.
// Each instance is named by familyName.
INSTANTIATE_TEST_SUITE_P(
	Families, SerialInfo,
	::testing::Values(
		InfoCase{ Family::Moc, { 0xA1, 0xB7, 0xA7, 0xA9 }, { 300, 300, 300, 300 }, 0x64, 2, 7, 7 },
		InfoCase{ Family::Moh, { 0xA1, 0xA7, 0xA9 }, { 1234, 1234, 1234 }, 1000, 0, 16, 15 },
		InfoCase{ Family::Moh80, { 0xA1, 0xA7, 0xA9 }, { 1234, 1234, 1234 }, 1000, 0, 16, 16 },
		InfoCase{ Family::MohG3, { 0xA1, 0xA7, 0xA9 }, { 300, 300, 300 }, 1000, 0, 25, 25 }),
	[](const ::testing::TestParamInfo<InfoCase> &p) { return familyName(p.param.family); });

TEST_F(SerialModule, MasksAndRefusedRequests)
{
	// The Pure classes take the adapter alone, with no cos type.
	DevAPI_SerialMOCFPModulePure mocPure(&adapter);
	DevAPI_SerialMOHFPModulePure mohPure(&adapter);
	DevAPI_SerialMOH80FPModulePure moh80Pure(&adapter);
	DevAPI_SerialMOHG3FPModulePure g3Pure(&adapter, 25, 25);
	_COSAPI_DevInfo info;
	uint32_t mask = 99;
	// The MOC and MOH Pure classes report an empty mask and refuse every information request, even
	// one with no flags.
	for (DevAPI *api : std::vector<DevAPI *>{ &mocPure, &mohPure }) {
		ASSERT_EQ(api->getSupportedDevInfo(&mask), COS_OK);
		EXPECT_EQ(mask, 0u);
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0x10, &info), COS_NOT_SUPPORTED);
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0, &info), COS_NOT_SUPPORTED);
	}
	// The MOH80 and G3 Pure classes report the same mask as the full classes, 0x169818, which
	// equals kAllInfo.
	for (DevAPI *api : std::vector<DevAPI *>{ &moh80Pure, &g3Pure }) {
		ASSERT_EQ(api->getSupportedDevInfo(&mask), COS_OK);
		EXPECT_EQ(mask, 0x169818u);
	}
	for (Family f : { Family::Moc, Family::Moh, Family::Moh80, Family::MohG3 }) {
		auto api = makeFull(f, &adapter);
		ASSERT_EQ(api->getSupportedDevInfo(&mask), COS_OK);
		EXPECT_EQ(mask, 0x169818u);
		/* No chip-id command on these modules. */
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0x200008, &info), COS_NOT_SUPPORTED);
		// Within the loop, a null output is refused as a bad argument, while flags 0 succeed and
		// fill nothing.
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0x10, nullptr), COS_ARGUMENTBAD);
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0, &info), COS_OK);
	}
	// Every call so far ended before writing to the module, including the refusals and the empty
	// requests.
	EXPECT_EQ(sim.writes(), 0u);

	/* Module values without I/O, and the G3 pair reported second first. */
	DevAPI_SerialMOHFPModule moh(&adapter, kSerialCosType);
	std::memset(&info, 0, sizeof(info));
	// 0x120000 asks for the two module values only. MOH answers its fixed 16 and 15.
	ASSERT_EQ(moh.getDeviceInfo(handle(), ctx(), 0x120000, &info), COS_OK);
	EXPECT_EQ(info.moduleValueA, 16u);
	EXPECT_EQ(info.moduleValueB, 15u);
	// G3 built with 7 and 9 reports A = 9 and B = 7, so the second constructor value lands in A.
	DevAPI_SerialMOHG3FPModule g3(&adapter, kSerialCosType, 7, 9);
	ASSERT_EQ(g3.getDeviceInfo(handle(), ctx(), 0x120000, &info), COS_OK);
	EXPECT_EQ(info.moduleValueA, 9u);
	EXPECT_EQ(info.moduleValueB, 7u);
	/* Before initdevice the product id is the decoder's "no customer". */
	ASSERT_EQ(g3.getDeviceInfo(handle(), ctx(), 0x40000, &info), COS_OK);
	// These calls also write nothing.
	EXPECT_EQ(info.productId, 0xFFFFu);
	EXPECT_EQ(sim.writes(), 0u);
}

TEST_F(SerialModule, RecordCapacityFixedButInfoBlockStillChecked)
{
	// The MOH families still send A1 for flag 0x800, but report the fixed 1000 whatever the block
	// holds.
	for (Family f : { Family::Moh, Family::Moh80, Family::MohG3 }) {
		auto api = makeFull(f, &adapter);
		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		const size_t m = mark();
		ASSERT_EQ(api->getDeviceInfo(handle(), ctx(), 0x800, &info), COS_OK) << familyName(f);
		EXPECT_EQ(commandsSince(m), std::vector<uint8_t>{ 0xA1 });
		EXPECT_EQ(info.recordCapacity, 1000u);
		// The struct was zeroed, so a field that stays 0 was not written.
		EXPECT_EQ(info.featureWord, 0u) << "only the requested field is written";
	}
	/* A 37-byte information block is refused by every family. */
	FpDeviceModel::Identity shortInfo = channelModule();
	// A 32-byte serial makes a 38-byte block (serial at offsets 6 to 37, as in the fuzz test).
	// Dropping one byte gives 37.
	shortInfo.serial.resize(31);
	model.setIdentity(shortInfo);
	for (Family f : { Family::Moc, Family::Moh, Family::Moh80, Family::MohG3 }) {
		auto api = makeFull(f, &adapter);
		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		// Each family refuses the short block and leaves recordCapacity at 0.
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0x800, &info), COS_RECEIVE_DATA_INVALID)
			<< familyName(f);
		EXPECT_EQ(info.recordCapacity, 0u);
	}
}

/* The retrying exchange of MOC and MOH repeats time-outs and CRC-error
 * statuses; MOH80 and G3 take the first answer. */
TEST_F(SerialModule, ErrorRepliesPerExchange)
{
	// The counts are totals per getDeviceInfo call with flag 0x10.
	struct Case {
		Family family;
		size_t silentSends;  /* requests for a silent module */
		size_t crcSends;     /* requests for a module answering FF */
	};
	// MOC and MOH send 5 times to a silent module and 11 times to one answering FF. MOH80 and G3
	// send once each.
	for (const Case &c : { Case{ Family::Moc, 5, 11 }, Case{ Family::Moh, 5, 11 },
			       Case{ Family::Moh80, 1, 1 }, Case{ Family::MohG3, 1, 1 } }) {
		SCOPED_TRACE(familyName(c.family));
		auto api = makeFull(c.family, &adapter);
		_COSAPI_DevInfo info;
		size_t m = mark();
		// Clearing the handler and setting silence as the default leaves every command unanswered.
		sim.setDefaultReply(FpReply::silence());
		sim.setHandler(nullptr);
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0x10, &info), COS_DEV_TIMEOUT);
		EXPECT_EQ(mark() - m, c.silentSends);

		m = mark();
		sim.setDefaultReply(FpReply::withStatus(0xFF));
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0x10, &info), COS_COMMAND_CRC_ERROR);
		EXPECT_EQ(mark() - m, c.crcSends);

		// The default reply is still FF here. The scripts replace only the listed A1 or A9 answer.
		sim.script(0xA1, { FpReply::withStatus(0xFC) });
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0x10, &info), COS_COMMAND_INVALID);
		FpReply corrupt = FpReply::ok(Bytes(38, 0x11));
		corrupt.badCrc = true;
		sim.script(0xA1, { corrupt });
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0x10, &info), COS_RECEIVE_DATA_INVALID);
		FpReply cut = FpReply::ok(Bytes(38, 0x11));
		// A frame cut to 9 bytes only has to fail. The exact code is not fixed.
		cut.cutTo = 9;
		sim.script(0xA1, { cut });
		EXPECT_NE(api->getDeviceInfo(handle(), ctx(), 0x10, &info), COS_OK);
		// A 128-byte version reply is refused.
		sim.script(0xA9, { FpReply::ok(Bytes(128, 'v')) });
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0x8000, &info), COS_RECEIVE_DATA_INVALID);
		// The default is reset so that the next family starts against a normal module.
		sim.setDefaultReply(FpReply::ok());
	}
}

/* Random information blocks and random wire bytes: a clear code, never a
 * crash or an overrun; a whole block is read exactly as sent. */
TEST_F(SerialModule, FuzzedInformationReplies)
{
	// The fixed seed makes a failing iteration, printed as i, reproducible.
	std::mt19937 rng(0x5E41A1);
	DevAPI_SerialMOH80FPModule api(&adapter, kSerialCosType);
	for (int i = 0; i < 300; ++i) {
		// Lengths 0 to 79 fall on both sides of the 38-byte minimum.
		const size_t length = rng() % 80;
		Bytes data(length);
		for (auto &b : data)
			b = static_cast<unsigned char>(rng());
		FpReply reply = FpReply::ok(data);
		// kind 0 is an intact reply, 1 has a bad CRC, 2 is cut to 0 to 49 wire bytes, and 3
		// replaces the frame with random wire bytes.
		const int kind = static_cast<int>(rng() % 4);
		if (kind == 1) {
			reply.badCrc = true;
		} else if (kind == 2) {
			reply.cutTo = rng() % 50;
		} else if (kind == 3) {
			Bytes wire(rng() % 60);
			for (auto &b : wire)
				b = static_cast<unsigned char>(rng());
			reply = FpReply::rawBytes(wire);
		}
		sim.script(0xA1, { reply });
		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		const COSRet ret = api.getDeviceInfo(handle(), ctx(), 0x18, &info);
		// Only an intact block of at least 38 bytes must succeed. Bytes past offset 37 do not stop
		// it, and the serial comes from offsets 6 to 37.
		if (kind == 0 && length >= 38) {
			ASSERT_EQ(ret, COS_OK);
			EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32),
				  Bytes(data.begin() + 6, data.begin() + 38));
		} else {
			ASSERT_NE(ret, COS_OK) << i;
		}
	}
}

} /* namespace */
} /* namespace serialdevtest */
