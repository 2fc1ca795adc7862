/* The fingerprint-disk operations beyond the road, on a connected disk:
 * PIN tries, change and information, the bounds checked before anything is
 * sent, deletion, abort and calibration, the matched slots, the ISO area in
 * parts, device information and the version text, the lock sectors, the
 * partition table and the second partition of type 3. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/Disk/DevAPI_FPDiskBase.h"
#include "COSAPI/Disk/DiskAPI_FPDiskType2.h"
#include "COSAPI/Disk/DiskAPI_FPDiskType3.h"
#include "COSAPI/Disk/FPDiskChannelAPI.h"
#include "FPDiskBed.h"

namespace {

using namespace fpdisktest;

const DiskType &typeOf(FpDiskModel::Kind kind)
{
	for (const DiskType &t : diskTypes())
		if (t.kind == kind)
			return t;
	return diskTypes().front();
}

class FPDiskOperations : public ::testing::Test
{
protected:
	explicit FPDiskOperations(FpDiskModel::Kind kind = FpDiskModel::Kind::Type1)
		: disk(typeOf(kind))
	{
	}

	void SetUp() override { ASSERT_EQ(disk.connect(), COS_OK); }

	FPDiskBed disk;
};

TEST_F(FPDiskOperations, PinTriesAndChange)
{
	const DiskBytes pin = disk.model.pin();
	const DiskBytes wrong = { '0', '0', '0', '0' };
	uint64_t tries = 0;
	ASSERT_EQ(COSAPI_GetRetryCount(disk.connection, nullptr, 0, &tries), COS_OK);
	EXPECT_EQ(tries, FpDiskModel::kMaxTries);
	EXPECT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, wrong.data(), wrong.size()),
		  COS_DEV_PIN_VERIFY_FAIL);
	ASSERT_EQ(COSAPI_GetRetryCount(disk.connection, nullptr, 0, &tries), COS_OK);
	EXPECT_EQ(tries, FpDiskModel::kMaxTries - 1u);
	uint8_t initialised = 9;
	ASSERT_EQ(COSAPI_GetPINInitState(disk.connection, nullptr, 0, &initialised), COS_OK);
	EXPECT_EQ(initialised, 1);

	const DiskBytes fresh = { '9', '8', '7', '6', '5', '4', '3', '2' };
	ASSERT_EQ(COSAPI_ChangePIN(disk.connection, nullptr, 0, pin.data(), pin.size(), fresh.data(),
				   fresh.size()),
		  COS_OK);
	EXPECT_EQ(disk.model.pin(), fresh);
	EXPECT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, pin.data(), pin.size()),
		  COS_DEV_PIN_VERIFY_FAIL);
	EXPECT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, fresh.data(), fresh.size()), COS_OK);

	/* A PIN too long for one sector is refused before it is sent. */
	const size_t before = disk.scsi.commandCount();
	const DiskBytes huge(497, '1');
	EXPECT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, huge.data(), huge.size()),
		  COS_DATA_LEN_ERROR);
	EXPECT_EQ(disk.scsi.commandCount(), before);
}

/* The PIN information: byte 0 is 0 when a PIN was set, byte 1 the tries
 * left; a reply too short for the byte asked for is a length error. */
TEST_F(FPDiskOperations, PinInformationReplies)
{
	using cosapi::sim::DiskAnswer;
	using cosapi::sim::DiskSim;
	DiskBytes info;
	disk.disk.onCommand(0x52, [&](const DiskBytes &) { return DiskSim::reply(DiskAnswer::ok(info)); });
	const struct {
		const char *what;
		DiskBytes reply;
		COSRet triesRet;
		uint64_t tries;
		COSRet stateRet;
		uint8_t state;
	} cases[] = {
		{ "empty", {}, COS_DATA_LEN_ERROR, 99, COS_DATA_LEN_ERROR, 9 },
		{ "one byte", { 0x00 }, COS_DATA_LEN_ERROR, 99, COS_OK, 1 },
		{ "set, five tries", { 0x00, 0x05 }, COS_OK, 5, COS_OK, 1 },
		{ "never set", { 0x01, 0x03 }, COS_OK, 3, COS_OK, 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		info = c.reply;
		uint64_t tries = 99;
		EXPECT_EQ(COSAPI_GetRetryCount(disk.connection, nullptr, 0, &tries), c.triesRet);
		EXPECT_EQ(tries, c.tries);
		uint8_t state = 9;
		EXPECT_EQ(COSAPI_GetPINInitState(disk.connection, nullptr, 0, &state), c.stateRet);
		EXPECT_EQ(state, c.state);
	}
}

TEST_F(FPDiskOperations, BoundsAreCheckedBeforeAnythingIsSent)
{
	_COSAPI_FPRecord slot200{};
	COSAPI_InitFPRecord_Index(&slot200, 200);
	_COSAPI_FPRecord slot5{};
	COSAPI_InitFPRecord_Index(&slot5, 5);
	_COSAPI_FPRecord slot16{};
	COSAPI_InitFPRecord_Index(&slot16, 16);
	const std::string longName(33, 'n');
	char name[64];
	size_t length = sizeof(name);
	uint8_t state = 0;
	const size_t before = disk.scsi.commandCount();
	EXPECT_EQ(COSAPI_WriteFPName(disk.connection, nullptr, &slot200, "x"), COS_ARGUMENTBAD);
	EXPECT_EQ(COSAPI_WriteFPName(disk.connection, nullptr, &slot5, longName.c_str()),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(COSAPI_ReadFPName(disk.connection, nullptr, &slot200, name, &length),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(COSAPI_DeleteFP(disk.connection, nullptr, &slot200, 1), COS_ARGUMENTBAD);
	/* Slot 16 would ask about slot 0: the selector keeps one nibble. */
	EXPECT_EQ(COSAPI_GetFPVerifyState(disk.connection, nullptr, &slot16, &state),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(COSAPI_GetVerifyFPState(disk.connection, nullptr, nullptr, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(disk.scsi.commandCount(), before);

	/* A name of exactly 32 bytes fits; an empty one reads back empty. */
	const std::string full(32, 'f');
	ASSERT_EQ(COSAPI_WriteFPName(disk.connection, nullptr, &slot5, full.c_str()), COS_OK);
	length = 32;
	EXPECT_EQ(COSAPI_ReadFPName(disk.connection, nullptr, &slot5, name, &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 32u);
	length = 33;
	ASSERT_EQ(COSAPI_ReadFPName(disk.connection, nullptr, &slot5, name, &length), COS_OK);
	EXPECT_EQ(std::string(name), full);
	ASSERT_EQ(COSAPI_WriteFPName(disk.connection, nullptr, &slot5, ""), COS_OK);
	length = sizeof(name);
	ASSERT_EQ(COSAPI_ReadFPName(disk.connection, nullptr, &slot5, name, &length), COS_OK);
	EXPECT_EQ(length, 1u);
}

TEST_F(FPDiskOperations, ListSizeQueriesAndDeletion)
{
	for (int i = 0; i < 3; ++i) {
		_COSAPI_EnrollFPMessage message{};
		ASSERT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_OK);
		_COSAPI_FPRecord record{};
		COSRet ret;
		do
			ret = COSAPI_GetEnrollFPState(disk.connection, nullptr, &record);
		while (ret == COS_DEV_WAITING || ret == COS_DEV_FP_GOOD_FINGER);
		ASSERT_EQ(ret, COS_OK);
	}
	size_t count = 0;
	ASSERT_EQ(COSAPI_GetFPList(disk.connection, nullptr, nullptr, &count), COS_OK);
	EXPECT_EQ(count, 3u);
	_COSAPI_FPRecord records[3] = {};
	count = 2;
	EXPECT_EQ(COSAPI_GetFPList(disk.connection, nullptr, records, &count), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 3u);
	ASSERT_EQ(COSAPI_GetFPList(disk.connection, nullptr, records, &count), COS_OK);
	EXPECT_EQ(count, 3u);
	for (uint64_t i = 0; i < 3; ++i) {
		EXPECT_EQ(records[i].kind, 1);
		EXPECT_EQ(records[i].index, i);
	}

	/* A second record of another kind stops after the first deletion. */
	_COSAPI_FPRecord pair[2] = {};
	COSAPI_InitFPRecord_Index(&pair[0], 0);
	pair[1].kind = 2;
	EXPECT_EQ(COSAPI_DeleteFP(disk.connection, nullptr, pair, 2), COS_ARGUMENTBAD);
	EXPECT_EQ(disk.model.fingers(), (std::set<uint8_t>{ 1, 2 }));
	EXPECT_EQ(COSAPI_DeleteFP(disk.connection, nullptr, nullptr, 0), COS_OK);
	EXPECT_TRUE(disk.model.fingers().empty());
}

/* A refused deletion ends the list there; the fingers deleted before it
 * stay deleted. */
TEST_F(FPDiskOperations, ARefusedDeletionStopsTheRest)
{
	using cosapi::sim::DiskAnswer;
	using cosapi::sim::DiskSim;
	std::vector<DiskBytes> bodies;
	disk.disk.onCommand(0x03, [&](const DiskBytes &body) {
		bodies.push_back(body);
		return DiskSim::reply(DiskAnswer::withStatus(body == DiskBytes{ 1 } ? 0x0C : 0x00));
	});
	_COSAPI_FPRecord three[3] = {};
	for (uint64_t i = 0; i < 3; ++i)
		COSAPI_InitFPRecord_Index(&three[i], i);
	EXPECT_EQ(COSAPI_DeleteFP(disk.connection, nullptr, three, 3), COS_DEV_STORAGE_ERROR);
	EXPECT_EQ(bodies, (std::vector<DiskBytes>{ { 0 }, { 1 } }));
	/* No records: one command without a body. */
	bodies.clear();
	ASSERT_EQ(COSAPI_DeleteFP(disk.connection, nullptr, nullptr, 0), COS_OK);
	EXPECT_EQ(bodies, std::vector<DiskBytes>{ DiskBytes{} });
	/* Count 0: nothing at all. */
	ASSERT_EQ(COSAPI_DeleteFP(disk.connection, nullptr, three, 0), COS_OK);
	EXPECT_EQ(bodies.size(), 1u);
}

/* The verification's answer lists the matched slots, one byte each: the
 * count always comes back, the records only where they fit; a record that
 * held template bytes becomes a slot record and the result's value stays. */
TEST_F(FPDiskOperations, MatchedSlotsAndTheRoomForThem)
{
	using cosapi::sim::DiskAnswer;
	using cosapi::sim::DiskSim;
	disk.disk.onCommand(0x02, [](const DiskBytes &) {
		return DiskSim::reply(DiskAnswer::ok({ 3, 7 }));
	});
	const struct {
		const char *what;
		bool array;
		size_t count;
		COSRet expected;
	} cases[] = {
		{ "size query", false, 0, COS_OK },
		{ "no room", true, 0, COS_BUFFER_TOO_SMALL },
		{ "one short", true, 1, COS_BUFFER_TOO_SMALL },
		{ "exactly the room", true, 2, COS_OK },
	};
	const unsigned char templateBytes[3] = { 1, 2, 3 };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		_COSAPI_VerifyFPResult results[2];
		for (auto &r : results) {
			COSAPI_InitVerifyFPResult(&r);
			COSAPI_InitFPRecord_Data(&r.record, templateBytes, sizeof(templateBytes));
			r.value = 0x77;
		}
		_COSAPI_VerifyFPMessage verify{};
		ASSERT_EQ(COSAPI_VerifyFP(disk.connection, nullptr, &verify), COS_OK);
		size_t count = c.count;
		EXPECT_EQ(COSAPI_GetVerifyFPState(disk.connection, nullptr, c.array ? results : nullptr,
						  &count),
			  c.expected);
		EXPECT_EQ(count, 2u);
		if (c.expected == COS_OK && c.array) {
			EXPECT_EQ(results[0].record.kind, 1);
			EXPECT_EQ(results[0].record.index, 3u);
			EXPECT_EQ(results[1].record.kind, 1);
			EXPECT_EQ(results[1].record.index, 7u);
			EXPECT_EQ(results[1].value, 0x77u);
		}
		for (auto &r : results)
			COSAPI_FreeVerifyFPResult(&r);
	}
}

/* An abort is command 04 written alone: the disk drops the enrolment it is
 * running and keeps the fingers it had. A calibration is command 07. The
 * state query asks with slot x 16; a finger the disk has not verified
 * reads 0. */
TEST_F(FPDiskOperations, AbortCalibrationAndAFingerNotVerified)
{
	_COSAPI_EnrollFPMessage message{};
	_COSAPI_FPRecord record{};
	std::vector<COSRet> seen;
	ASSERT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_OK);
	ASSERT_EQ(disktest::finishEnrolment(disk.connection, record, seen), COS_OK);
	ASSERT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_OK);
	size_t from = disk.disk.sectors().size();
	const size_t blocks = disk.disk.log().size();
	ASSERT_EQ(COSAPI_AbortFP(disk.connection, nullptr), COS_OK);
	auto sent = disk.sectorsSince(from);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].command, 0x04);
	EXPECT_TRUE(sent[0].body.empty());
	EXPECT_EQ(disk.blocksSince(blocks), std::vector<DiskBytes>{ cosapi::sim::DiskSim::writeBlock() });
	EXPECT_EQ(disk.model.fingers(), (std::set<uint8_t>{ 0 }));

	from = disk.disk.sectors().size();
	ASSERT_EQ(COSAPI_CalibrateFP(disk.connection, nullptr), COS_OK);
	sent = disk.sectorsSince(from);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].command, 0x07);

	_COSAPI_FPRecord slot3{};
	COSAPI_InitFPRecord_Index(&slot3, 3);
	uint8_t state = 9;
	from = disk.disk.sectors().size();
	ASSERT_EQ(COSAPI_GetFPVerifyState(disk.connection, nullptr, &slot3, &state), COS_OK);
	EXPECT_EQ(state, 0);
	sent = disk.sectorsSince(from);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].command, 0x51);
	EXPECT_EQ(sent[0].body, DiskBytes{ 0x30 });
}

TEST_F(FPDiskOperations, IsoAreaInPartsAndItsLimits)
{
	/* 201 sectors read in two parts of 200 and 1. */
	const uint32_t first = 10;
	for (uint32_t s = 0; s < 201; ++s)
		disk.model.putIsoSector(first + s, DiskBytes(512, static_cast<uint8_t>(s)));
	DiskBytes out(201 * 512);
	size_t length = out.size();
	/* Without an output the sectors are read and dropped. */
	size_t from = disk.disk.log().size();
	ASSERT_EQ(disk.devAPI()->readISO(disk.handle(), nullptr, first * 512ul, nullptr, &length),
		  COS_OK);
	EXPECT_EQ(disk.blocksSince(from).size(), 2u);
	from = disk.disk.log().size();
	ASSERT_EQ(disk.devAPI()->readISO(disk.handle(), nullptr, first * 512ul, out.data(), &length),
		  COS_OK);
	EXPECT_EQ(out[0], 0);
	EXPECT_EQ(out[200 * 512], 200);
	const auto blocks = disk.blocksSince(from);
	ASSERT_EQ(blocks.size(), 2u);
	EXPECT_EQ(blocks[0][7], 200); /* LE32 count at byte 7 */
	EXPECT_EQ(blocks[1][3], first + 200);
	EXPECT_EQ(blocks[1][7], 1);

	/* Writes: unaligned offsets refused; 199 sectors in one write; more
	 * refused with nothing sent. */
	const DiskBytes data(600, 0x5A);
	EXPECT_EQ(disk.devAPI()->writeISO(disk.handle(), nullptr, 1000ul, data.data(), data.size()),
		  COS_ARGUMENTBAD);
	ASSERT_EQ(disk.devAPI()->writeISO(disk.handle(), nullptr, 1024ul, data.data(), data.size()),
		  COS_OK);
	DiskBytes expected(512, 0x5A);
	EXPECT_EQ(disk.model.isoSector(2), expected);
	std::fill(expected.begin() + 88, expected.end(), 0x00);
	EXPECT_EQ(disk.model.isoSector(3), expected);
	const DiskBytes most(199 * 512, 0x11);
	EXPECT_EQ(disk.devAPI()->writeISO(disk.handle(), nullptr, 0ul, most.data(), most.size()),
		  COS_OK);
	const size_t before = disk.scsi.commandCount();
	const DiskBytes over(199 * 512 + 1, 0x11);
	EXPECT_EQ(disk.devAPI()->writeISO(disk.handle(), nullptr, 0ul, over.data(), over.size()),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(disk.scsi.commandCount(), before);
}

TEST_F(FPDiskOperations, DeviceInformation)
{
	disk.model.setSerial("SN-4711");
	disk.model.setDeviceName("KRVN DISK");
	disk.model.setFeatureWord(0xA1B2C3D4);
	disk.model.setVersion("V2.07");
	disk.model.setExtraInfo({ 9, 8, 7 });
	_COSAPI_DevInfo info;
	std::memset(&info, 0xEE, sizeof(info));
	ASSERT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x98018, &info), COS_OK);
	EXPECT_STREQ(reinterpret_cast<const char *>(info.pbSerialNumber), "SN-4711");
	EXPECT_STREQ(reinterpret_cast<const char *>(info.deviceName), "KRVN DISK");
	EXPECT_EQ(info.featureWord, 0xA1B2C3D4u);
	EXPECT_STREQ(info.firmwareVersion, "V2.07");
	EXPECT_EQ(info.extraInfo[2], 7);
	EXPECT_EQ(info.extraInfo[3], 0);

	const size_t before = disk.scsi.commandCount();
	EXPECT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x800, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(disk.scsi.commandCount(), before);

	/* A serial that does not fit the field is refused, the field zeroed. */
	disk.model.setSerial(std::string(32, 'S'));
	EXPECT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x8, &info), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(info.pbSerialNumber[0], 0);
}

/* The fields as the device API itself fills them (the facade clears the
 * whole record first): each field is zeroed before its bytes go in. */
TEST_F(FPDiskOperations, DeviceInformationFieldByField)
{
	_COSAPI_DevInfo info;
	std::memset(&info, 0xEE, sizeof(info));
	disk.model.setSerial(std::string(32, 'S'));
	EXPECT_EQ(disk.devAPI()->getDeviceInfo(disk.handle(), nullptr, 0x8, &info),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(DiskBytes(info.pbSerialNumber, info.pbSerialNumber + sizeof(info.pbSerialNumber)),
		  DiskBytes(sizeof(info.pbSerialNumber), 0x00));

	/* The feature word and the name come from one read of 3C 05 01. */
	const size_t from = disk.disk.log().size();
	ASSERT_EQ(disk.devAPI()->getDeviceInfo(disk.handle(), nullptr, 0x80010, &info), COS_OK);
	EXPECT_EQ(disk.blocksSince(from).size(), 1u);
	EXPECT_STREQ(reinterpret_cast<const char *>(info.deviceName), "KRVN FP DISK");

	/* The extra information: at most 32 bytes, the rest of the field zero. */
	const struct {
		DiskBytes reply;
		COSRet expected;
	} extras[] = {
		{ { 9, 8, 7 }, COS_OK },
		{ DiskBytes(32, 0x33), COS_OK },
		{ DiskBytes(33, 0x33), COS_BUFFER_TOO_SMALL },
	};
	for (const auto &c : extras) {
		SCOPED_TRACE(c.reply.size());
		std::memset(&info, 0xEE, sizeof(info));
		disk.model.setExtraInfo(c.reply);
		EXPECT_EQ(disk.devAPI()->getDeviceInfo(disk.handle(), nullptr, 0x10000, &info),
			  c.expected);
		DiskBytes expected = c.reply;
		expected.resize(sizeof(info.extraInfo), 0x00);
		if (c.expected == COS_OK) {
			EXPECT_EQ(DiskBytes(info.extraInfo, info.extraInfo + sizeof(info.extraInfo)),
				  expected);
		}
	}
}

/* The version text runs to the first zero byte; 127 characters fit the
 * field, 128 do not; a disk that answers with no data at all gives an
 * empty version. */
TEST_F(FPDiskOperations, FirmwareVersionText)
{
	using cosapi::sim::DiskAnswer;
	using cosapi::sim::DiskSim;
	DiskBytes reply;
	disk.disk.onCommand(0x7F, [&](const DiskBytes &) { return DiskSim::reply(DiskAnswer::ok(reply)); });
	const std::string longest(127, 'v');
	const struct {
		const char *what;
		DiskBytes reply;
		COSRet expected;
		std::string version;
	} cases[] = {
		{ "no data", {}, COS_OK, "" },
		{ "no zero", { 'V', '1' }, COS_OK, "V1" },
		{ "text after the zero", { 'V', '2', 0, 'x' }, COS_OK, "V2" },
		{ "127 characters", DiskBytes(127, 'v'), COS_OK, longest },
		{ "128 characters", DiskBytes(128, 'v'), COS_RECEIVE_DATA_INVALID, "" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		reply = c.reply;
		_COSAPI_DevInfo info;
		std::memset(&info, 0xEE, sizeof(info));
		EXPECT_EQ(disk.devAPI()->getDeviceInfo(disk.handle(), nullptr, 0x8000, &info), c.expected);
		if (c.expected == COS_OK) {
			EXPECT_EQ(std::string(info.firmwareVersion), c.version);
		}
	}
}

/* The shuffle is the format command: every finger goes. */
TEST_F(FPDiskOperations, ShuffleFormatsTheDisk)
{
	_COSAPI_EnrollFPMessage message{};
	_COSAPI_FPRecord record{};
	std::vector<COSRet> seen;
	ASSERT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_OK);
	ASSERT_EQ(disktest::finishEnrolment(disk.connection, record, seen), COS_OK);
	const size_t from = disk.disk.sectors().size();
	ASSERT_EQ(disk.devAPI()->shuffle(disk.handle(), nullptr), COS_OK);
	const auto sent = disk.sectorsSince(from);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].command, 0x55);
	EXPECT_TRUE(disk.model.fingers().empty());
}

/* A vendor channel this object no longer holds open is not closed again
 * at disconnect. */
TEST_F(FPDiskOperations, DisconnectClosesOnlyAnOpenChannel)
{
	auto *channel = dynamic_cast<FPDiskChannelAPI *>(disk.devAPI());
	ASSERT_NE(channel, nullptr);
	ASSERT_EQ(channel->disconnectThirdParty(disk.handle(), nullptr), COS_OK);
	EXPECT_FALSE(disk.model.channelOpen());
	const size_t from = disk.disk.log().size();
	ASSERT_EQ(disk.disconnect(), COS_OK);
	EXPECT_TRUE(disk.blocksSince(from).empty());
}

class FPDiskType2Operations : public FPDiskOperations
{
protected:
	FPDiskType2Operations() : FPDiskOperations(FpDiskModel::Kind::Type2) {}
};

TEST_F(FPDiskType2Operations, PartitionTableRoundTrip)
{
	disk.model.setPartitions({ { 0, 1, 0, 100 }, { 1, 2, 100, 0x1'0000'0000ull }, { 2, 7, 5, 6 } });
	_COSAPI_LunInfo info[3];
	size_t count = 0;
	ASSERT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, nullptr, &count), COS_OK);
	EXPECT_EQ(count, 3u);
	count = 2;
	EXPECT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, info, &count),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 3u);
	count = 3;
	ASSERT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, info, &count), COS_OK);
	EXPECT_EQ(info[1].lunSize, 0x1'0000'0000ull);
	EXPECT_EQ(info[2].fieldMask, 0x1Fu);
	EXPECT_EQ(info[2].sectorSize, 512u);

	info[2].lunType = 9;
	ASSERT_EQ(disk.diskAPI()->setPartitionInfo(disk.handle(), nullptr, info, 3), COS_OK);
	const auto table = disk.model.partitions();
	ASSERT_EQ(table.size(), 3u);
	EXPECT_EQ(table[2].type, 9u);
	EXPECT_EQ(table[1].size, 0x1'0000'0000ull);

	std::vector<_COSAPI_LunInfo> many(21, info[0]);
	const size_t before = disk.scsi.commandCount();
	EXPECT_EQ(disk.diskAPI()->setPartitionInfo(disk.handle(), nullptr, many.data(), 21),
		  COS_IN_DATA_INVALID);
	EXPECT_EQ(disk.scsi.commandCount(), before);
	ASSERT_EQ(disk.diskAPI()->setPartitionInfo(disk.handle(), nullptr, many.data(), 20), COS_OK);
	EXPECT_EQ(disk.model.partitions().size(), 20u);
}

/* The partition table always travels under the adapter's own key, also
 * from an object built for plain sectors. */
TEST(FPDiskPlainObjects, TableWrittenUnderTheAdaptersKey)
{
	FPDiskBed disk(typeOf(FpDiskModel::Kind::Plain));
	ASSERT_EQ(disk.connect(), COS_OK);
	auto *transport = dynamic_cast<BaseAPIEx_LumoKV *>(disk.connection->instance->baseAPI());
	ASSERT_NE(transport, nullptr);
	DiskAPI_FPDiskType2 plain(transport, false);
	_COSAPI_LunInfo entry{};
	entry.lunIndex = 4;
	entry.lunType = 5;
	entry.lunStart = 6;
	entry.lunSize = 7;
	ASSERT_EQ(plain.setPartitionInfo(disk.handle(), nullptr, &entry, 1), COS_OK);
	const auto table = disk.model.partitions();
	ASSERT_EQ(table.size(), 1u);
	EXPECT_EQ(table[0].size, 7u);
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
}

class FPDiskType3Operations : public FPDiskOperations
{
protected:
	FPDiskType3Operations() : FPDiskOperations(FpDiskModel::Kind::Type3) {}
};

TEST_F(FPDiskType3Operations, NoDeviceName)
{
	_COSAPI_DevInfo info{};
	const size_t before = disk.scsi.commandCount();
	EXPECT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x80000, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(disk.scsi.commandCount(), before);
	EXPECT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x18018, &info), COS_OK);
}

TEST_F(FPDiskType3Operations, SecondPartitionAndLockAgain)
{
	const DiskBytes pin = disk.model.pin();
	ASSERT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, pin.data(), pin.size()), COS_OK);
	const size_t from = disk.disk.log().size();
	ASSERT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 2), COS_OK);
	EXPECT_FALSE(disk.model.locked(2));
	EXPECT_TRUE(disk.model.locked(1));
	/* Partition 2 is asked with q = 3. */
	EXPECT_EQ(disk.disk.log()[from].cdb[6], 3);
	EXPECT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 2), COS_DISK_ALREADY_UNLOCKED);
	EXPECT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 3), COS_ARGUMENTBAD);
	ASSERT_EQ(disk.diskAPI()->lockDisk(disk.handle(), nullptr, 2), COS_OK);
	EXPECT_TRUE(disk.model.locked(2));
	EXPECT_EQ(disk.diskAPI()->lockDisk(disk.handle(), nullptr, 2), COS_DISK_ALREADY_LOCKED);

	/* The type-3 lock and unlock go under the adapter's own key, also from
	 * an object built for plain sectors. */
	auto *transport = dynamic_cast<BaseAPIEx_LumoKV *>(disk.connection->instance->baseAPI());
	ASSERT_NE(transport, nullptr);
	DiskAPI_FPDiskType3 plain(transport, false);
	ASSERT_EQ(plain.unlockDisk(disk.handle(), nullptr, 1), COS_OK);
	EXPECT_FALSE(disk.model.locked(1));
	ASSERT_EQ(plain.lockDisk(disk.handle(), nullptr, 1), COS_OK);
	EXPECT_TRUE(disk.model.locked(1));
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
}

TEST_F(FPDiskOperations, UnlockWithoutTheUserIsRefusedByTheDisk)
{
	EXPECT_NE(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 1), COS_OK);
	EXPECT_TRUE(disk.model.locked(1));
	/* No pause after a refused command sector. */
	const auto sleeps = disk.clock.sleeps();
	EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 512000u), 0);
	EXPECT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 2), COS_ARGUMENTBAD);
}

/* Lock and unlock ask first (lock with q = 1, unlock and the status with
 * q = 2), write FE and the action in a command sector with its trailer,
 * and give the disk 512 ms. A reply that is neither marker counts as
 * locked for the status and as not locked for the lock. */
TEST_F(FPDiskOperations, LockAndUnlockAskFirstThenPause)
{
	const DiskBytes pin = disk.model.pin();
	ASSERT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, pin.data(), pin.size()), COS_OK);
	auto query = [](uint8_t q) {
		return DiskBytes{ 0x3C, 0x04, 0x05, 0, 0, 0, q, 0, 0x01, 0, 0, 0, 0, 0, 0x4F, 0 };
	};
	const DiskBytes lockBlock = { 0x3B, 0x09, 0x03, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0x4F, 0 };
	auto sector = [](uint8_t action) {
		DiskBytes out(512, 0x00);
		out[0] = 0xFE;
		out[1] = action;
		out[508] = 0xF6;
		out[509] = 0x28;
		out[510] = 0x55;
		out[511] = 0xAA;
		return out;
	};
	const struct {
		const char *what;
		std::function<COSRet()> run;
		uint8_t q;
		uint8_t action;
	} cases[] = {
		{ "unlock", [&] { return disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 1); }, 2, 0x01 },
		{ "lock", [&] { return disk.diskAPI()->lockDisk(disk.handle(), nullptr, 7); }, 1, 0x02 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const size_t from = disk.disk.log().size();
		const size_t sleeps = disk.clock.sleeps().size();
		ASSERT_EQ(c.run(), COS_OK);
		const auto log = disk.disk.log();
		ASSERT_EQ(log.size(), from + 2);
		EXPECT_EQ(log[from].cdb, query(c.q));
		EXPECT_EQ(log[from + 1].cdb, lockBlock);
		EXPECT_EQ(log[from + 1].data, sector(c.action));
		EXPECT_EQ(disk.clock.sleeps().size(), sleeps + 1);
		EXPECT_EQ(disk.clock.sleeps().back(), 512000u);
	}
	unsigned char locked = 9;
	size_t from = disk.disk.log().size();
	ASSERT_EQ(disk.diskAPI()->getLockStatus(disk.handle(), nullptr, 1, &locked), COS_OK);
	EXPECT_EQ(locked, 1);
	EXPECT_EQ(disk.disk.log()[from].cdb, query(2));

	/* Neither marker: the lock is written, the status reads locked. */
	for (uint8_t q : { 1, 2 })
		disk.disk.onRawRead(cosapi::sim::DiskBlock::exact(query(q)),
				    cosapi::sim::DiskCipher::Channel,
				    [](const DiskBytes &, size_t) { return DiskBytes{ 0x12, 0x34 }; });
	from = disk.disk.log().size();
	ASSERT_EQ(disk.diskAPI()->lockDisk(disk.handle(), nullptr, 1), COS_OK);
	EXPECT_EQ(disk.disk.log().size(), from + 2);
	locked = 9;
	ASSERT_EQ(disk.diskAPI()->getLockStatus(disk.handle(), nullptr, 1, &locked), COS_OK);
	EXPECT_EQ(locked, 1);
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
}

TEST_F(FPDiskOperations, EnrolledSlotIsTheDifferenceOfTheLists)
{
	using cosapi::sim::DiskAnswer;
	using cosapi::sim::DiskSim;
	std::vector<DiskBytes> lists = { {}, { 3, 4 }, { 3, 4 }, { 3, 4 } };
	size_t next = 0;
	disk.disk.onCommand(0x05, [&](const DiskBytes &) {
		return DiskSim::reply(DiskAnswer::ok(lists[std::min(next++, lists.size() - 1)]));
	});
	disk.disk.onCommand(0x01, [](const DiskBytes &) {
		return DiskSim::Answers{ DiskAnswer::idleSector(), DiskAnswer::ok() };
	});
	_COSAPI_EnrollFPMessage message{};
	_COSAPI_FPRecord record{};
	/* Two new slots: the first, and BUFFER_TOO_SMALL. */
	ASSERT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_OK);
	EXPECT_EQ(COSAPI_GetEnrollFPState(disk.connection, nullptr, &record), COS_DEV_WAITING);
	EXPECT_EQ(COSAPI_GetEnrollFPState(disk.connection, nullptr, &record), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(record.index, 3u);
	/* No new slot: 0, and the record as it was. */
	ASSERT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_OK);
	record.kind = 7;
	record.index = 99;
	EXPECT_EQ(COSAPI_GetEnrollFPState(disk.connection, nullptr, &record), COS_DEV_WAITING);
	EXPECT_EQ(COSAPI_GetEnrollFPState(disk.connection, nullptr, &record), COS_OK);
	EXPECT_EQ(record.kind, 7);
	EXPECT_EQ(record.index, 99u);
}

TEST(FPDiskTestFirmware, RestartGoesThroughItsOwnSimpleChannel)
{
	const DiskType type{ "TestCOS", 26, MassStorage_EnumDevice_FPDisk_TestCOS_Ex,
			     FpDiskModel::Kind::Plain };
	FPDiskBed disk(type);
	DiskBytes restart;
	disk.disk.onRawWrite({ 0xFC, 0xC1 }, cosapi::sim::DiskCipher::Plain,
			     [&](const DiskBytes &cdb, const DiskBytes &) {
				     restart = cdb;
				     return true;
			     });
	ASSERT_EQ(disk.connect(), COS_OK);
	_COSAPI_DevInfo info{};
	EXPECT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x8, &info), COS_NOT_SUPPORTED);
	uint32_t mask = 0xFF;
	ASSERT_EQ(disk.devAPI()->getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);
	ASSERT_EQ(COSAPI_FPModule_ClearCOS(disk.connection, nullptr), COS_OK);
	DiskBytes expected = { 0xFC, 0xC1, 0x00, 0x00, 0x01, 0x00 };
	expected.resize(16, 0x00);
	EXPECT_EQ(restart, expected);
}

TEST_F(FPDiskOperations, ChallengeAndAuthenticationDataBounds)
{
	std::vector<unsigned char> challenge(481);
	size_t length = 481;
	EXPECT_EQ(disk.devAPI()->getChallenge(disk.handle(), nullptr, challenge.data(), &length),
		  COS_RECEIVE_DATA_INVALID);
	length = 480;
	EXPECT_EQ(disk.devAPI()->getChallenge(disk.handle(), nullptr, challenge.data(), &length),
		  COS_OK);
	EXPECT_EQ(length, 480u);

	const unsigned char c[32] = {};
	unsigned char out[64];
	size_t outLength = 63;
	EXPECT_EQ(DevAPI_FPDiskBase::generateAuthData(0, c, 32, out, &outLength),
		  COS_BUFFER_TOO_SMALL);
	outLength = 64;
	EXPECT_EQ(DevAPI_FPDiskBase::generateAuthData(2, c, 32, out, &outLength), COS_ARGUMENTBAD);
	EXPECT_EQ(DevAPI_FPDiskBase::generateAuthData(0, c, 31, out, &outLength), COS_ARGUMENTBAD);
	/* Fresh random bytes each time, even within one second. */
	unsigned char again[64];
	ASSERT_EQ(DevAPI_FPDiskBase::generateAuthData(1, c, 32, out, &outLength), COS_OK);
	ASSERT_EQ(DevAPI_FPDiskBase::generateAuthData(1, c, 32, again, &outLength), COS_OK);
	EXPECT_NE(std::memcmp(out, again, 32), 0);

	/* Authenticating again with the second key through the variadic slot. */
	EXPECT_EQ(disk.devAPI()->externalAuth(disk.handle(), nullptr, 1ul), COS_OK);
	EXPECT_TRUE(disk.model.authenticated());
}

} /* namespace */
