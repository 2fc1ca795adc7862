/* The Lumo disk and the QELM disk through the COSAPI_* functions (and the
 * connection's disk and device API) against the emulated disk under the
 * real SCSI generic transport: connect, device information, fingers, PINs,
 * partitions and locks, the ISO area and the fingerprint module inside the
 * QELM disk. Every framed sector is read by the emulated disk under its
 * sector key, so a sector sent plain shows as a protocol error. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/DiskSettings.h"
#include "COSAPI/Disk/DevAPI_FPDiskQELM.h"
#include "COSAPI/Disk/DevAPI_LumoDisk.h"
#include "COSAPI/Disk/DiskAPI_LumoDisk.h"
#include "ModelDiskBed.h"
#include "sim/disk/DiskSimCodec.h"
#include "sim/disk/LumoDiskModel.h"

namespace {

using cosapi::sim::DiskBytes;
using cosapi::sim::DiskSimCodec;
using cosapi::sim::LumoDiskModel;
using cosapi::sim::LumoPartition;
using LumoBed = disktest::ModelDiskBed<LumoDiskModel>;
using disktest::finishEnrolment;

// Collects the command byte of each framed sector in order, so a test can compare the exact
// sequence a call produced, or count one command in it.
std::vector<uint8_t> commandsOf(const std::vector<cosapi::sim::DiskSector> &sectors)
{
	std::vector<uint8_t> out;
	for (const auto &s : sectors)
		out.push_back(s.command);
	return out;
}

// True when any block starts with the given lead bytes. A block shorter than the lead never
// matches, so the comparison never reads past its end.
bool hasBlock(const std::vector<DiskBytes> &blocks, std::initializer_list<uint8_t> lead)
{
	return std::any_of(blocks.begin(), blocks.end(), [&](const DiskBytes &b) {
		return b.size() >= lead.size() && std::equal(lead.begin(), lead.end(), b.begin());
	});
}

/* --- the Lumo disk --- */

class LumoDisk : public ::testing::Test
{
protected:
	// The bed pairs a LumoDiskModel of the Lumo kind with the emulated disk. The numeric and
	// enumerator arguments are passed as they stand.
	LumoDisk() : disk(13, MassStorage_EnumDevice_5918_Ex, LumoDiskModel::Kind::Lumo, "Lumo") {}

	// Every test reaches the model's state (disk.model), the transcript of sectors and exchanges
	// (disk.disk), the recorded pauses (disk.clock) and the connection and its APIs through this
	// one member.
	LumoBed disk;
};

TEST_F(LumoDisk, ConnectsAfterProvingItselfAndServesFingersPinsAndLocks)
{
	// Connecting has to succeed first: the model reports itself authenticated and its channel open
	// only after connect.
	ASSERT_EQ(disk.connect(), COS_OK);
	EXPECT_TRUE(disk.model.deviceAuthenticated());
	EXPECT_TRUE(disk.model.channelOpen());

	/* Version word from "-v3.07": 3, 0, 0, 7 in memory order; then the serial. */
	disk.model.setSerial("LUMO-SERIAL-42");
	_COSAPI_DevInfo info{};
	// Taking the sector count before the call lets sectorsSince isolate the sectors this one query
	// sent.
	const size_t before = disk.disk.sectors().size();
	// Selector 0x18 joins 0x10, the version (as the bad-version loop further down shows), and
	// 0x08, the serial. The query therefore takes two sectors, one per part.
	ASSERT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x18, &info), COS_OK);
	const unsigned char word[4] = { 3, 0, 0, 7 };
	EXPECT_EQ(std::memcmp(&info.featureWord, word, 4), 0);
	EXPECT_STREQ(reinterpret_cast<const char *>(info.pbSerialNumber), "LUMO-SERIAL-42");
	// The braced vector is wrapped in parentheses because its commas would otherwise split the
	// macro arguments.
	EXPECT_EQ(commandsOf(disk.sectorsSince(before)), (std::vector<uint8_t>{ 0x7F, 0x7E }));
	// An unknown selector is refused as not supported rather than ignored.
	EXPECT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x8000, &info), COS_NOT_SUPPORTED);

	// The dynamic_cast yields null if the connection built some other device API. ASSERT_NE then
	// stops the test before the null is used.
	auto *dev = dynamic_cast<DevAPI_LumoDisk *>(disk.devAPI());
	ASSERT_NE(dev, nullptr);
	_Lumo_DiskInfo diskInfo{};
	// The three texts and two values come straight from the model's disk information sector, whose
	// layout LumoDiskSectorsTest checks byte by byte.
	ASSERT_EQ(dev->getDiskInfo(disk.handle(), nullptr, &diskInfo), COS_OK);
	EXPECT_EQ(diskInfo.firstValue, 0x1234);
	EXPECT_EQ(diskInfo.secondValue, 2);
	EXPECT_STREQ(diskInfo.firstText, "LUMO-A01");
	EXPECT_STREQ(diskInfo.secondText, "LUMO FINGER DISK");
	EXPECT_STREQ(diskInfo.thirdText, "20260101-0001-XYZ-42");

	/* The disk picks the slot: the library reads the list before and after. */
	_COSAPI_EnrollFPMessage message{};
	const size_t enrolFrom = disk.disk.sectors().size();
	ASSERT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_OK);
	_COSAPI_FPRecord record{};
	std::vector<COSRet> seen;
	ASSERT_EQ(finishEnrolment(disk.connection, record, seen), COS_OK);
	// The model starts with no fingers, and the disk gives the first free slot, 0.
	EXPECT_EQ(record.index, 0u);
	const auto commands = commandsOf(disk.sectorsSince(enrolFrom));
	// Counting 0x05 rather than matching the whole sequence keeps the check free of how many
	// polling sectors the enrolment needed.
	EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x05), 2);

	/* PIN of the one type; the state query names it in the selector. */
	const DiskBytes pin = disk.model.pin(0);
	// The state is preset to 9 so that a call that left it untouched would fail the check for 0.
	uint8_t state = 9;
	ASSERT_EQ(COSAPI_GetPINVerifyState(disk.connection, nullptr, 0, &state), COS_OK);
	EXPECT_EQ(state, 0);
	ASSERT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, pin.data(), pin.size()), COS_OK);
	ASSERT_EQ(COSAPI_GetPINVerifyState(disk.connection, nullptr, 0, &state), COS_OK);
	EXPECT_EQ(state, 1);
	const unsigned char some = '1';
	// A zero length is refused as a bad argument even when the pointer is valid.
	EXPECT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, &some, 0), COS_ARGUMENTBAD);

	/* Unlock: short command sector FE 01, no trailer, enciphered. */
	const size_t unlockFrom = disk.disk.log().size();
	ASSERT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 7), COS_OK);
	EXPECT_FALSE(disk.model.locked(1));
	const auto log = disk.disk.log();
	// Unlocking takes exactly two logged exchanges. The last one carries the command sector.
	ASSERT_EQ(log.size() - unlockFrom, 2u);
	// The expected sector is 512 bytes of zero with only FE 01 at the front.
	DiskBytes expected(512, 0x00);
	expected[0] = 0xFE;
	expected[1] = 0x01;
	EXPECT_EQ(log.back().data, expected);
	// No trailer marks the short form, unlike the QELM unlock, which carries one.
	EXPECT_FALSE(DiskSimCodec::hasTrailer(log.back().data));
	// The unlock with 7 cleared the model's lock 1. A second unlock, here with 1, finds that lock
	// already open.
	EXPECT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 1), COS_DISK_ALREADY_UNLOCKED);
	ASSERT_EQ(disk.diskAPI()->lockDisk(disk.handle(), nullptr, 0), COS_OK);
	EXPECT_TRUE(disk.model.locked(1));
	EXPECT_EQ(disk.diskAPI()->lockDisk(disk.handle(), nullptr, 0), COS_DISK_ALREADY_LOCKED);
	/* No pause after a Lumo lock switch. */
	const auto sleeps = disk.clock.sleeps();
	// The count is of recorded pauses of 512000 on the test clock. The QELM disk records one on
	// connect and one on lock, and the Lumo disk records none here.
	EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 512000u), 0);
	uint64_t sectorSize = 0;
	// The Lumo disk has no sector size query. The QELM disk answers 512 for the same call.
	EXPECT_EQ(disk.diskAPI()->getSectorSize(disk.handle(), nullptr, &sectorSize), COS_NOT_SUPPORTED);

	/* The format is command 55: the fingers go. */
	ASSERT_FALSE(disk.model.fingers().empty());
	const size_t formatFrom = disk.disk.sectors().size();
	// The format sends exactly one sector, command 0x55, and the model's finger set is empty
	// afterwards.
	ASSERT_EQ(COSAPI_FormatDevice(disk.connection, nullptr, 0, nullptr, 0), COS_OK);
	EXPECT_EQ(commandsOf(disk.sectorsSince(formatFrom)), std::vector<uint8_t>{ 0x55 });
	EXPECT_TRUE(disk.model.fingers().empty());

	// An empty error list means every framed sector decoded under its sector key.
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
	ASSERT_EQ(disk.disconnect(), COS_OK);
	EXPECT_FALSE(disk.model.channelOpen());
}

TEST_F(LumoDisk, AHostTheDiskRefusesDoesNotConnect)
{
	// The model now expects a different platform id, so its check of the host fails during
	// connect.
	disk.model.expectPlatformId("ANOTHER-PLATFORM-9");
	EXPECT_EQ(disk.connect(), COS_DEV_AUTH_FAIL);
	EXPECT_EQ(disk.model.deviceAuthFailures(), 1u);
	EXPECT_FALSE(disk.model.channelOpen());
	// No block with this lead reached the disk at any point since the bed started.
	EXPECT_FALSE(hasBlock(disk.blocksSince(0), { 0x3B, 0x03, 0x05 }));
	// A failed connect leaves no connection behind.
	EXPECT_EQ(disk.connection, nullptr);
}

TEST_F(LumoDisk, PartitionTableEntriesAndTheirRecords)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	auto *api = dynamic_cast<DiskAPI_LumoDisk *>(disk.diskAPI());
	ASSERT_NE(api, nullptr);

	uint64_t n = 0;
	// A null entry pointer asks only for the count, which comes back in n.
	ASSERT_EQ(api->getPartitionInfo(disk.handle(), nullptr, static_cast<_LumoUSBDevLunInfo *>(nullptr), &n),
		  COS_OK);
	EXPECT_EQ(n, 2u);
	_LumoUSBDevLunInfoAll all{};
	ASSERT_EQ(api->getAllPartitionInfo(disk.handle(), nullptr, &all), COS_OK);
	ASSERT_EQ(all.count, 2u);
	// These are the model's default second partition: start 2048, size 8192, attribute 0x24, and
	// 0xAB as the last of the 16 trailing bytes.
	EXPECT_EQ(all.entries[1].first, 2048u);
	EXPECT_EQ(all.entries[1].second, 8192u);
	EXPECT_EQ(all.entries[1].attribute, 0x24u);
	EXPECT_EQ(all.entries[1].rest[15], 0xAB);

	/* Attribute 0x11 names type 1; 0x24 type 4; every field but the index. */
	_COSAPI_LunInfo records[4];
	for (auto &r : records)
		r.lunIndex = 77;
	size_t count = 4;
	ASSERT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, records, &count), COS_OK);
	ASSERT_EQ(count, 2u);
	// The field mask of 0x1E is what the facade reports for every filled record.
	EXPECT_EQ(records[0].fieldMask, 0x1Eu);
	EXPECT_EQ(records[0].lunIndex, 77u);
	EXPECT_EQ(records[0].lunType, 1u);
	EXPECT_EQ(records[1].lunType, 4u);
	EXPECT_EQ(records[1].lunStart, 2048u);
	EXPECT_EQ(records[1].lunSize, 8192u);
	EXPECT_EQ(records[1].sectorSize, 512u);

	/* The count alone. */
	count = 0;
	// A null record array with a count pointer returns only the count, as the device API did
	// above.
	ASSERT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, nullptr, &count), COS_OK);
	EXPECT_EQ(count, 2u);

	/* Only types 1, 2, 4 and 8 are named: 0x13 gives 0, 0x28 gives 8. */
	disk.model.setLumoPartitions({ LumoPartition{ 1, 2, 0x13, DiskBytes(16, 0) },
				       LumoPartition{ 3, 4, 0x28, DiskBytes(16, 0) },
				       LumoPartition{ 5, 6, 0xF2, DiskBytes(16, 0) } });
	count = 4;
	ASSERT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, records, &count), COS_OK);
	ASSERT_EQ(count, 3u);
	// In all five attributes seen here the type follows the low four bits. 0x13 gives 3, which is
	// not one of 1, 2, 4 or 8, so it reads 0. 0x28 gives 8, and 0xF2 gives 2.
	EXPECT_EQ(records[0].lunType, 0u);
	EXPECT_EQ(records[1].lunType, 8u);
	EXPECT_EQ(records[2].lunType, 2u);

	/* Five partitions do not fit the record of all: the true count comes back. */
	disk.model.setLumoPartitions(std::vector<LumoPartition>(5, LumoPartition{ 1, 2, 0x13, DiskBytes(16, 0) }));
	count = 4;
	// With room for four records and five partitions, the call fails and still writes the true
	// count of 5 back.
	EXPECT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, records, &count),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 5u);
	// The all-entries record cannot hold five either, yet its count field reports 5.
	EXPECT_EQ(api->getAllPartitionInfo(disk.handle(), nullptr, &all), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(all.count, 5u);

	/* A count whose entries do not fit the sector is a bad reply. */
	disk.model.setLumoPartitions(std::vector<LumoPartition>(19, LumoPartition{}));
	n = 32;
	std::vector<_LumoUSBDevLunInfo> entries(32);
	EXPECT_EQ(api->getPartitionInfo(disk.handle(), nullptr, entries.data(), &n),
		  COS_RECEIVE_DATA_INVALID);
}

TEST_F(LumoDisk, RandomNumberAndOutputBounds)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	auto *dev = dynamic_cast<DevAPI_LumoDisk *>(disk.devAPI());
	ASSERT_NE(dev, nullptr);
	size_t length = 0;
	// A null buffer with length 0 reports the random length, 32.
	ASSERT_EQ(dev->genRandom(disk.handle(), nullptr, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 32u);
	unsigned char random[32];
	length = 31;
	// With 31 bytes of room the call fails and leaves the caller's length at 31 rather than
	// raising it.
	EXPECT_EQ(dev->genRandom(disk.handle(), nullptr, random, &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 31u);
	length = 32;
	EXPECT_EQ(dev->genRandom(disk.handle(), nullptr, random, &length), COS_OK);
	const unsigned char key[31] = {};
	// A 31-byte key is refused as a bad argument.
	EXPECT_EQ(dev->devAuth(disk.handle(), nullptr, key, sizeof(key)), COS_ARGUMENTBAD);

	/* A serial longer than the field is refused. */
	disk.model.setSerial(std::string(33, 'S'));
	_COSAPI_DevInfo info{};
	// A 33-character serial is refused as too small. A 32-character one fills the field exactly,
	// with no terminator, so only 32 bytes are compared.
	EXPECT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x8, &info), COS_BUFFER_TOO_SMALL);
	disk.model.setSerial(std::string(32, 'S'));
	ASSERT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x8, &info), COS_OK);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(info.pbSerialNumber), 32),
		  std::string(32, 'S'));
	/* The device API zeroes the field before the serial goes in (the facade
	 * clears the whole record anyway). */
	disk.model.setSerial("LUMO-7");
	// The 0xEE fill shows any byte of the serial field that the device API did not clear.
	std::memset(&info, 0xEE, sizeof(info));
	ASSERT_EQ(disk.devAPI()->getDeviceInfo(disk.handle(), nullptr, 0x8, &info), COS_OK);
	DiskBytes field(sizeof(info.pbSerialNumber), 0x00);
	std::copy_n("LUMO-7", 6, field.begin());
	EXPECT_EQ(DiskBytes(info.pbSerialNumber, info.pbSerialNumber + sizeof(info.pbSerialNumber)),
		  field);
	/* A version text without the tag, or cut short after it. */
	for (const char *version : { "LUMODISK 3.07", "LUMO-v3." }) {
		SCOPED_TRACE(version);
		// Neither text holds a complete "-v" tag with three digits and a separator, so the version
		// part of the query fails.
		disk.model.setVersion(version);
		EXPECT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x10, &info),
			  COS_RECEIVE_DATA_INVALID);
	}
}

/* --- the QELM disk --- */

class QelmDisk : public ::testing::Test
{
protected:
	// This fixture builds the same bed with the model set to the QELM kind.
	QelmDisk() : disk(17, MassStorage_EnumDevice_QELMDisk_Ex, LumoDiskModel::Kind::Qelm) {}

	// Returns null when the connection's device API is of another type.
	DevAPI_FPDiskQELM *dev() const { return dynamic_cast<DevAPI_FPDiskQELM *>(disk.devAPI()); }

	LumoBed disk;
};

TEST_F(QelmDisk, ConnectEnrolIntoTheNamedSlotVerifyPinUnlockAndRead)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	EXPECT_TRUE(disk.model.channelOpen());
	const auto sleeps = disk.clock.sleeps();
	// Connecting to the QELM disk records exactly one pause of 512000.
	EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 512000u), 1);

	/* The caller names the slot; the list is never read during it. */
	_COSAPI_EnrollFPMessage message{};
	// Kind 1 with index 5 names the slot directly, instead of letting the disk choose.
	message.target.kind = 1;
	message.target.index = 5;
	const size_t from = disk.disk.sectors().size();
	ASSERT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_OK);
	/* The polls before the final one leave the output record alone. */
	_COSAPI_FPRecord record{};
	record.kind = 7;
	record.index = 99;
	std::vector<COSRet> seen;
	COSRet ret = COS_DEV_WAITING;
	// The loop polls at most 20 times and goes on only while the answer is waiting or good finger.
	// Each pass checks that kind is still the preset 7 before the call.
	for (int i = 0; i < 20 && (ret == COS_DEV_WAITING || ret == COS_DEV_FP_GOOD_FINGER); ++i) {
		EXPECT_EQ(record.kind, 7);
		ret = COSAPI_GetEnrollFPState(disk.connection, nullptr, &record);
		seen.push_back(ret);
	}
	ASSERT_EQ(ret, COS_OK);
	EXPECT_EQ(record.kind, 1);
	EXPECT_EQ(record.index, 5u);
	// This model answers two good-finger and three waiting polls before COS_OK.
	EXPECT_EQ(std::count(seen.begin(), seen.end(), COS_DEV_FP_GOOD_FINGER), 2);
	EXPECT_EQ(std::count(seen.begin(), seen.end(), COS_DEV_WAITING), 3);
	const auto sectors = disk.sectorsSince(from);
	// A single command sector, 0x01, whose body is the slot number as one byte.
	EXPECT_EQ(commandsOf(sectors), (std::vector<uint8_t>{ 0x01 }));
	EXPECT_EQ(sectors[0].body, (DiskBytes{ 0x05 }));
	EXPECT_EQ(disk.model.fingers(), (std::set<uint8_t>{ 5 }));

	/* Slots the command cannot carry, and template targets, are refused. */
	const size_t refusedFrom = disk.disk.log().size();
	// 0x105 does not fit the one-byte slot field, and kind 2 is refused as well. The unchanged log
	// shows both are rejected before any exchange.
	message.target.index = 0x105;
	EXPECT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_ARGUMENTBAD);
	message.target.index = 2;
	message.target.kind = 2;
	EXPECT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_ARGUMENTBAD);
	EXPECT_EQ(disk.disk.log().size(), refusedFrom);

	/* PINs by type: the type is the first body byte. */
	const DiskBytes pin = disk.model.pin(1);
	const size_t pinFrom = disk.disk.sectors().size();
	ASSERT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 1, pin.data(), pin.size()), COS_OK);
	EXPECT_TRUE(disk.model.pinVerified(1));
	DiskBytes body{ 1 };
	body.insert(body.end(), pin.begin(), pin.end());
	// The PIN body is the type byte 1 followed by the PIN bytes unchanged.
	EXPECT_EQ(disk.sectorsSince(pinFrom).at(0).body, body);
	uint8_t state = 0;
	ASSERT_EQ(COSAPI_GetPINVerifyState(disk.connection, nullptr, 1, &state), COS_OK);
	EXPECT_EQ(state, 1);
	// The state query's own sector body is the single byte 0x11 for type 1.
	EXPECT_EQ(disk.sectorsSince(pinFrom).back().body, (DiskBytes{ 0x11 }));
	const DiskBytes wrong = { 'x' };
	// A wrong PIN of type 0 fails verification, and the retry count for type 0 then reads 4.
	EXPECT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, wrong.data(), wrong.size()),
		  COS_DEV_PIN_VERIFY_FAIL);
	uint64_t tries = 0;
	ASSERT_EQ(COSAPI_GetRetryCount(disk.connection, nullptr, 0, &tries), COS_OK);
	EXPECT_EQ(tries, 4u);
	/* A new PIN holding the separator byte travels unchanged. */
	const DiskBytes fresh = { 0xFF, 'a', 0xFF };
	ASSERT_EQ(COSAPI_ChangePIN(disk.connection, nullptr, 1, pin.data(), pin.size(), fresh.data(),
				   fresh.size()),
		  COS_OK);
	EXPECT_EQ(disk.model.pin(1), fresh);
	const DiskBytes reloaded = { '0', '0', '0', '0' };
	// A reload called with type 1 sets the model's PIN 0 and restores its tries to kMaxTries.
	ASSERT_EQ(disk.connection->instance->authAPI()->reloadPIN(disk.handle(), nullptr, 1, nullptr,
								   0, 0, reloaded.data(),
								   reloaded.size()),
		  COS_OK);
	EXPECT_EQ(disk.model.pin(0), reloaded);
	EXPECT_EQ(disk.model.tries(0), LumoDiskModel::kMaxTries);

	/* Partition 2: asked with q = 2, opened with FE 01 and the trailer. */
	unsigned char locked = 9;
	ASSERT_EQ(disk.diskAPI()->getLockStatus(disk.handle(), nullptr, 2, &locked), COS_OK);
	EXPECT_EQ(locked, 1);
	const size_t unlockFrom = disk.disk.log().size();
	ASSERT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 2), COS_OK);
	EXPECT_FALSE(disk.model.locked(2));
	EXPECT_TRUE(disk.model.locked(1));
	const auto log = disk.disk.log();
	// Byte 6 of the first exchange's command block carries the partition number, 2.
	EXPECT_EQ(log[unlockFrom].cdb[6], 2);
	EXPECT_TRUE(DiskSimCodec::hasTrailer(log.back().data));
	EXPECT_EQ(log.back().data[1], 0x01);
	// Partition 3 is refused for both unlock and status, and the log length shows nothing was
	// sent.
	EXPECT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 3), COS_ARGUMENTBAD);
	EXPECT_EQ(disk.diskAPI()->getLockStatus(disk.handle(), nullptr, 3, &locked), COS_ARGUMENTBAD);
	EXPECT_EQ(disk.disk.log().size(), log.size());
	/* Each partition is asked by its own number. */
	ASSERT_EQ(disk.diskAPI()->getLockStatus(disk.handle(), nullptr, 2, &locked), COS_OK);
	EXPECT_EQ(locked, 0);
	EXPECT_EQ(disk.disk.log().back().cdb[6], 2);
	ASSERT_EQ(disk.diskAPI()->getLockStatus(disk.handle(), nullptr, 1, &locked), COS_OK);
	EXPECT_EQ(locked, 1);
	EXPECT_EQ(disk.disk.log().back().cdb[6], 1);
	/* Partition 1 locked, 2 open: two queries and the lock sector. */
	const size_t lockFrom = disk.disk.log().size();
	const size_t sleepsBefore = disk.clock.sleeps().size();
	// Lock with 0 queries both partitions, then sends the lock sector: three exchanges and one
	// pause of 512000.
	ASSERT_EQ(disk.diskAPI()->lockDisk(disk.handle(), nullptr, 0), COS_OK);
	EXPECT_EQ(disk.disk.log().size() - lockFrom, 3u);
	EXPECT_EQ(disk.clock.sleeps().size(), sleepsBefore + 1);
	EXPECT_EQ(disk.clock.sleeps().back(), 512000u);
	EXPECT_EQ(disk.diskAPI()->lockDisk(disk.handle(), nullptr, 0), COS_DISK_ALREADY_LOCKED);
	uint64_t sectorSize = 0;
	ASSERT_EQ(disk.diskAPI()->getSectorSize(disk.handle(), nullptr, &sectorSize), COS_OK);
	EXPECT_EQ(sectorSize, 512u);
	_COSAPI_LunInfo luns[2];
	// Room for one record against two partitions fails as too small and reports the count of 2.
	size_t lunCount = 1;
	EXPECT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, luns, &lunCount),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(lunCount, 2u);

	/* A block of the ISO area; the serial-number write. */
	DiskBytes sector(512);
	// The i × 13 pattern, cut to a byte, differs from its neighbours, so a shifted or misplaced
	// byte would show.
	for (size_t i = 0; i < sector.size(); ++i)
		sector[i] = static_cast<uint8_t>(i * 13);
	disk.model.putIsoSector(4, sector);
	DiskBytes read(512);
	size_t readLength = read.size();
	// The offset is in bytes: ISO sector 4 starts at 4 × 512 = 2048.
	ASSERT_EQ(disk.devAPI()->readISO(disk.handle(), nullptr, 4ul * 512, read.data(), &readLength),
		  COS_OK);
	EXPECT_EQ(read, sector);
	const std::string serial = "QELM-0000000042";
	ASSERT_EQ(disk.devAPI()->writeSN(disk.handle(), nullptr,
					 reinterpret_cast<const unsigned char *>(serial.data()),
					 serial.size()),
		  COS_OK);
	EXPECT_EQ(disk.model.writtenSerial(), serial);
	_COSAPI_DevInfo info{};
	ASSERT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x8, &info), COS_OK);
	// The serial the device information reports is still the model's own, not the one just
	// written.
	EXPECT_STREQ(reinterpret_cast<const char *>(info.pbSerialNumber), "LUMO0001");
	// The QELM device API does not support shuffle.
	EXPECT_EQ(disk.devAPI()->shuffle(disk.handle(), nullptr), COS_NOT_SUPPORTED);

	EXPECT_TRUE(disk.disk.protocolErrors().empty());
	ASSERT_EQ(disk.disconnect(), COS_OK);
	EXPECT_FALSE(disk.model.channelOpen());
}

TEST_F(QelmDisk, HostAuthenticationFormatAndBootLoaderSwitch)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	EXPECT_FALSE(disk.model.hostAuthenticated());
	// Both selector 0 and selector 1 succeed, and the model stays host-authenticated after each.
	// Selector 2 is refused.
	for (unsigned long selector : { 0ul, 1ul }) {
		SCOPED_TRACE(selector);
		ASSERT_EQ(disk.devAPI()->externalAuth(disk.handle(), nullptr, selector), COS_OK);
		EXPECT_TRUE(disk.model.hostAuthenticated());
	}
	EXPECT_EQ(disk.devAPI()->externalAuth(disk.handle(), nullptr, 2ul), COS_ARGUMENTBAD);

	_COSAPI_EnrollFPMessage message{};
	message.target.kind = 1;
	message.target.index = 3;
	ASSERT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_OK);
	_COSAPI_FPRecord record{};
	std::vector<COSRet> seen;
	ASSERT_EQ(finishEnrolment(disk.connection, record, seen), COS_OK);
	ASSERT_FALSE(disk.model.fingers().empty());
	// The device API's format empties the model's finger set.
	ASSERT_EQ(disk.devAPI()->formatDevice(disk.handle(), nullptr, 0, nullptr, 0), COS_OK);
	EXPECT_TRUE(disk.model.fingers().empty());

	const size_t from = disk.disk.log().size();
	ASSERT_EQ(COSAPI_FPModule_ClearCOS(disk.connection, nullptr), COS_OK);
	const auto log = disk.disk.log();
	// Clearing the module takes one exchange, whose data begins with the seven letters BOOTROM.
	ASSERT_EQ(log.size(), from + 1);
	EXPECT_EQ(std::string(log.back().data.begin(), log.back().data.begin() + 7), "BOOTROM");
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
}

/* A module image of blocks with the given payload lengths. */
DiskBytes moduleImage(std::initializer_list<size_t> payloads)
{
	// Each block is an 8-byte header followed by n payload bytes. The header holds A5 5A, the
	// block number, three zeros, and n big-endian in bytes 6 and 7. For example, n = 0x20 gives a
	// 40-byte block.
	DiskBytes image;
	uint8_t fill = 1;
	for (size_t n : payloads) {
		const DiskBytes header = { 0xA5, 0x5A, fill, 0, 0, 0, static_cast<uint8_t>(n >> 8),
					   static_cast<uint8_t>(n) };
		image.insert(image.end(), header.begin(), header.end());
		for (size_t i = 0; i < n; ++i)
			image.push_back(static_cast<uint8_t>(fill * 31 + i));
		++fill;
	}
	return image;
}

// The progress callback records each value it receives. The user pointer must point at a Progress.
struct Progress {
	std::vector<unsigned long> seen;
	static void record(void *user, unsigned long p) { static_cast<Progress *>(user)->seen.push_back(p); }
};

TEST_F(QelmDisk, ModuleGoesToItsLoaderAndTakesTheImageBlockByBlock)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	const size_t from = disk.disk.log().size();
	// The V2 loader call with zero arguments is refused before any exchange is logged.
	EXPECT_EQ(COSAPI_FPModule_ToLoader_V2(disk.connection, nullptr, 0, 0), COS_ARGUMENTBAD);
	EXPECT_EQ(disk.disk.log().size(), from);
	ASSERT_EQ(COSAPI_FPModule_ToLoader(disk.connection, nullptr, 0, 0), COS_OK);
	EXPECT_TRUE(disk.model.moduleInLoader());
	// Sending the module to its loader ends with a pause of 256000.
	EXPECT_EQ(disk.clock.sleeps().back(), 256000u);

	/* Two blocks of 0x10 and 0x20 payload bytes: 24 and 40 bytes. */
	const DiskBytes small = moduleImage({ 0x10, 0x20 });
	Progress progress;
	ASSERT_EQ(COSAPI_FPModule_UpdateCOS(disk.connection, nullptr, small.data(), small.size(),
					    &Progress::record, &progress),
		  COS_OK);
	// The progress runs 0 at the start, then 37 after the first 24 of 64 bytes (2400 / 64 = 37.5,
	// truncated), then 100.
	EXPECT_EQ(progress.seen, (std::vector<unsigned long>{ 0, 37, 100 }));
	EXPECT_EQ(disk.model.moduleImage(), small);

	/* A larger image arrives byte for byte. */
	const DiskBytes large = moduleImage({ 496, 1, 300, 0, 496, 17 });
	// The model appends each update to its image, so only the part after the earlier size is
	// compared.
	const size_t before = disk.model.moduleImage().size();
	ASSERT_EQ(COSAPI_FPModule_UpdateCOS(disk.connection, nullptr, large.data(), large.size(),
					    nullptr, nullptr),
		  COS_OK);
	const DiskBytes got = disk.model.moduleImage();
	EXPECT_EQ(DiskBytes(got.begin() + static_cast<long>(before), got.end()), large);
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
}

TEST_F(QelmDisk, BrokenImagesAreRefusedBeforeAnyBlockIsSent)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	ASSERT_EQ(COSAPI_FPModule_ToLoader(disk.connection, nullptr, 0, 0), COS_OK);
	// Dropping the last byte leaves the last block one byte short of its declared length.
	DiskBytes cut = moduleImage({ 0x10, 0x20 });
	cut.pop_back();
	// A 497-byte payload makes a 505-byte block, one more than a stream sector takes.
	DiskBytes tooLong = moduleImage({ 0x10, 497 });
	// Five bytes are too few for the 8-byte header.
	const DiskBytes headerOnly = { 0, 0, 0, 0, 0 };
	const struct {
		const char *name;
		// These are references to the local images above, which outlive the loop.
		const DiskBytes &image;
		COSRet expected;
	} cases[] = {
		{ "last block runs past the end", cut, COS_IN_DATA_INVALID },
		{ "block longer than a stream sector", tooLong, COS_DATA_LEN_ERROR },
		{ "short header", headerOnly, COS_IN_DATA_INVALID },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const size_t from = disk.disk.log().size();
		Progress progress;
		EXPECT_EQ(COSAPI_FPModule_UpdateCOS(disk.connection, nullptr, c.image.data(),
						    c.image.size(), &Progress::record, &progress),
			  c.expected);
		// For every case, neither the log nor the progress changes, so the image is checked in
		// full before the first block goes out.
		EXPECT_EQ(disk.disk.log().size(), from);
		EXPECT_TRUE(progress.seen.empty());
	}
	Progress progress;
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(disk.connection, nullptr, nullptr, 10, &Progress::record,
					    &progress),
		  COS_BASEAPI_INVALID);
	const DiskBytes image = moduleImage({ 8, 8, 8 });
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(disk.connection, nullptr, image.data(), 0,
					    &Progress::record, &progress),
		  COS_BASEAPI_INVALID);
	EXPECT_TRUE(progress.seen.empty());
	/* Only mode 1 updates the module. */
	const size_t modeFrom = disk.disk.log().size();
	// Mode 2 is refused before any exchange.
	EXPECT_EQ(disk.devAPI()->updateCOS(disk.handle(), nullptr, image.data(), image.size(),
					   &Progress::record, &progress, 2),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(disk.disk.log().size(), modeFrom);
	EXPECT_TRUE(progress.seen.empty());

	/* A block the module refuses ends the update there. */
	disk.model.failModuleBlock(1, 0x01);
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(disk.connection, nullptr, image.data(), image.size(),
					    &Progress::record, &progress),
		  COS_DEV_FP_COMMON_ERROR);
	// The model counts two blocks and the progress has two entries, so the third block is never
	// sent.
	EXPECT_EQ(disk.model.moduleBlocks(), 2u);
	EXPECT_EQ(progress.seen.size(), 2u);
}

/* --- the tax disk --- */

class TaxDisk : public ::testing::Test
{
protected:
	// This fixture builds the bed with the model set to the tax kind.
	TaxDisk() : disk(59, MassStorage_EnumDevice_TaxDisk_Ex, LumoDiskModel::Kind::Tax) {}

	/* The APDU of the last framed sector. */
	DiskBytes lastApdu() const { return disk.disk.sectors().back().body; }

	LumoBed disk;
};

TEST_F(TaxDisk, TaxCommandsAreShortApdusInEncipheredSectors)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	TaxAPI *tax = disk.taxAPI();
	ASSERT_NE(tax, nullptr);

	unsigned char challenge[8] = {};
	ASSERT_EQ(tax->getChallenge(disk.handle(), nullptr, challenge, sizeof(challenge)), COS_OK);
	// The challenge length goes in the Le byte: 8 gives 08.
	EXPECT_EQ(lastApdu(), (DiskBytes{ 0x80, 0x84, 0x00, 0x00, 0x08 }));
	std::vector<unsigned char> big(256);
	ASSERT_EQ(tax->getChallenge(disk.handle(), nullptr, big.data(), big.size()), COS_OK);
	// A 256-byte request is written as Le 00, the short-APDU form of 256.
	EXPECT_EQ(lastApdu(), (DiskBytes{ 0x80, 0x84, 0x00, 0x00, 0x00 }));

	std::vector<unsigned char> key(65, 0x42);
	const size_t from = disk.disk.log().size();
	// Only a 64-byte key is accepted. The log shows that 63 and 65 are refused without an
	// exchange.
	EXPECT_EQ(tax->initKey(disk.handle(), nullptr, key.data(), 63), COS_ARGUMENTBAD);
	EXPECT_EQ(tax->initKey(disk.handle(), nullptr, key.data(), 65), COS_ARGUMENTBAD);
	EXPECT_EQ(disk.disk.log().size(), from);
	ASSERT_EQ(tax->initKey(disk.handle(), nullptr, key.data(), 64), COS_OK);
	EXPECT_EQ(disk.model.initKey(), DiskBytes(64, 0x42));

	unsigned char keys[64];
	size_t length = sizeof(keys);
	ASSERT_EQ(tax->exportKeys(disk.handle(), nullptr, 2, keys, &length), COS_OK);
	// The key set selector goes in P1. The reply is 48 bytes, and the first byte is 0xE2.
	EXPECT_EQ(lastApdu(), (DiskBytes{ 0x80, 0xA4, 0x02, 0x00, 0x00 }));
	EXPECT_EQ(length, 48u);
	EXPECT_EQ(keys[0], 0xE2);
	EXPECT_EQ(tax->exportKeys(disk.handle(), nullptr, 4, keys, &length), COS_ARGUMENTBAD);

	/* The caller's length is the room: a longer reply says what it needs. */
	unsigned char pub[65];
	length = 64;
	// A 64-byte room against a 65-byte key fails, with the needed 65 written back. The retry with
	// that length succeeds.
	EXPECT_EQ(tax->readProtectPubKey(disk.handle(), nullptr, pub, &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 65u);
	ASSERT_EQ(tax->readProtectPubKey(disk.handle(), nullptr, pub, &length), COS_OK);
	EXPECT_EQ(length, 65u);

	const unsigned char in[3] = { 1, 2, 3 };
	unsigned char out[8];
	length = sizeof(out);
	ASSERT_EQ(tax->openDiskOffline(disk.handle(), nullptr, in, sizeof(in), out, &length), COS_OK);
	// Lc 03 is followed by the three input bytes. The model replies with the input reversed and
	// the instruction byte appended.
	EXPECT_EQ(lastApdu(), (DiskBytes{ 0x80, 0xAC, 0x00, 0x00, 0x03, 1, 2, 3 }));
	EXPECT_EQ(DiskBytes(out, out + length), (DiskBytes{ 3, 2, 1, 0xAC }));
	length = sizeof(out);
	ASSERT_EQ(tax->internalAuth(disk.handle(), nullptr, in, sizeof(in), out, &length), COS_OK);
	EXPECT_EQ(lastApdu(), (DiskBytes{ 0x80, 0xA6, 0x00, 0x00, 0x03, 1, 2, 3 }));
	EXPECT_EQ(DiskBytes(out, out + length), (DiskBytes{ 3, 2, 1, 0xA6 }));
	length = sizeof(out);
	ASSERT_EQ(tax->openDiskOnline(disk.handle(), nullptr, in, sizeof(in), out, &length), COS_OK);
	EXPECT_EQ(lastApdu(), (DiskBytes{ 0x80, 0xA8, 0x00, 0x00, 0x03, 1, 2, 3 }));
	EXPECT_EQ(DiskBytes(out, out + length), (DiskBytes{ 3, 2, 1, 0xA8 }));

	const unsigned char first[2] = { 9, 9 };
	const unsigned char second[2] = { 7, 7 };
	ASSERT_EQ(tax->externalAuth(disk.handle(), nullptr, 3, first, 2, second, 2), COS_OK);
	// Selector 3 uses instruction AF, and selector 0 uses AE. Only the second buffer is sent, and
	// selector 1 is refused.
	EXPECT_EQ(lastApdu(), (DiskBytes{ 0x80, 0xAF, 0x00, 0x00, 0x02, 7, 7 }));
	EXPECT_EQ(tax->externalAuth(disk.handle(), nullptr, 1, first, 2, second, 2), COS_ARGUMENTBAD);
	uint32_t state = 0;
	// After the auth with 3, state 2 reads 1 while state 0 still reads 0. State 0 becomes 1 after
	// the auth with 0.
	ASSERT_EQ(tax->getAuthState(disk.handle(), nullptr, 2, &state), COS_OK);
	EXPECT_EQ(state, 1u);
	ASSERT_EQ(tax->getAuthState(disk.handle(), nullptr, 0, &state), COS_OK);
	EXPECT_EQ(state, 0u);
	ASSERT_EQ(tax->externalAuth(disk.handle(), nullptr, 0, first, 2, second, 2), COS_OK);
	EXPECT_EQ(lastApdu(), (DiskBytes{ 0x80, 0xAE, 0x00, 0x00, 0x02, 7, 7 }));
	ASSERT_EQ(tax->getAuthState(disk.handle(), nullptr, 0, &state), COS_OK);
	EXPECT_EQ(state, 1u);
	const size_t stateFrom = disk.disk.sectors().size();
	EXPECT_EQ(tax->getAuthState(disk.handle(), nullptr, 3, &state), COS_ARGUMENTBAD);
	// Selector 3 is refused, yet one sector was still sent, so this refusal follows the exchange.
	EXPECT_EQ(disk.disk.sectors().size(), stateFrom + 1);
	ASSERT_EQ(tax->clearAuthState(disk.handle(), nullptr), COS_OK);

	ASSERT_EQ(tax->setWorkMode(disk.handle(), nullptr, 0x02), COS_OK);
	// Set work mode sends the mode as a one-byte body with instruction B8. Get work mode sends
	// instruction BA with Le 1.
	EXPECT_EQ(lastApdu(), (DiskBytes{ 0x80, 0xB8, 0x00, 0x00, 0x01, 0x02 }));
	unsigned char mode = 0;
	ASSERT_EQ(tax->getWorkMode(disk.handle(), nullptr, &mode), COS_OK);
	EXPECT_EQ(lastApdu(), (DiskBytes{ 0x80, 0xBA, 0x00, 0x00, 0x01 }));
	EXPECT_EQ(mode, 0x02);
	// The tax API does not support importing a management key.
	EXPECT_EQ(tax->importManagePubKey(disk.handle(), nullptr, in, sizeof(in)), COS_NOT_SUPPORTED);

	/* Inputs a short APDU cannot carry are refused before the exchange. */
	std::vector<unsigned char> huge(256, 1);
	length = sizeof(out);
	const size_t hugeFrom = disk.disk.log().size();
	// 256 input bytes do not fit the one-byte Lc field, so the call is refused before any
	// exchange.
	EXPECT_EQ(tax->internalAuth(disk.handle(), nullptr, huge.data(), huge.size(), out, &length),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(disk.disk.log().size(), hugeFrom);
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
}

TEST_F(TaxDisk, AStatusWordOtherThan9000IsMappedAndNothingIsWritten)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	/* With its vendor channel closed the disk answers 6985. */
	auto *dev = dynamic_cast<DevAPI_FPDiskQELM *>(disk.devAPI());
	ASSERT_NE(dev, nullptr);
	// Closing the vendor channel makes the model answer 6985 to every later APDU.
	ASSERT_EQ(dev->disconnectThirdParty(disk.handle(), nullptr), COS_OK);
	unsigned char mode = 0x77;
	EXPECT_EQ(disk.taxAPI()->getWorkMode(disk.handle(), nullptr, &mode), COS_DEV_STATE_INVALID);
	// The failed calls leave both the mode and the caller's length as they were.
	EXPECT_EQ(mode, 0x77);
	unsigned char out[8];
	size_t length = sizeof(out);
	const unsigned char in[1] = { 1 };
	EXPECT_EQ(disk.taxAPI()->internalAuth(disk.handle(), nullptr, in, 1, out, &length),
		  COS_DEV_STATE_INVALID);
	EXPECT_EQ(length, sizeof(out));
}

} /* namespace */
