/* The secure disks through the COSAPI_* functions (and the connection's
 * device and disk API) against the emulated disk under the real SCSI
 * generic transport: authentication at connect (the verdict shows in the
 * commands that follow),
 * serial number, blocks (split or refused at the transport's bounds),
 * partitions, the ISO area, the APDU pass-through and the second kind's
 * PIN. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/DiskSettings.h"
#include "ModelDiskBed.h"
#include "sim/disk/SafeDiskModel.h"

namespace {

using cosapi::sim::DiskBytes;
using cosapi::sim::SafeDiskModel;
using SafeBed = disktest::ModelDiskBed<SafeDiskModel>;

// One row per secure device type. Each value runs every SafeDiskRoad test once. blockBase is what
// the tests add to a caller's block number to find where the model stores it: 0x80000 for the two
// Safe kinds and 0 for Safe2.
struct SafeType {
	const char *name;
	_COSAPI_COSTYPE costype;
	DevEnumDeviceFunc enumerate;
	SafeDiskModel::Kind kind;
	uint32_t blockBase;
};

// The device types share the Safe model kind only through kind. Each row brings its own costype
// and enumerator, so each enumerator is checked for finding exactly one disk.
const SafeType kTypes[] = {
	{ "Safe19", 19, MassStorage_EnumDevice_BlockDisk_Ex, SafeDiskModel::Kind::Safe, 0x80000 },
	{ "Safe50", 50, MassStorage_EnumDevice_TessikDisk_Ex, SafeDiskModel::Kind::Safe, 0x80000 },
	{ "Safe2", 175, MassStorage_EnumDevice_Block2Disk_Ex, SafeDiskModel::Kind::Safe2, 0 },
};

// Gives each instantiation the row's name as its suffix, for example
// SecureDisks/SafeDiskRoad.ConnectReadSerialWriteAndReadBlocks/Safe2, in place of a bare index.
std::string typeName(const ::testing::TestParamInfo<SafeType> &info)
{
	return info.param.name;
}

// A repeatable fill that differs per byte and per 512-byte block, so a block stored at the wrong
// address or in the wrong order shows up. Example with seed 3: byte 0 is 3 and byte 1 is 10. Byte
// 512 is (3 + 3584 + 1) mod 256 = 4.
DiskBytes pattern(size_t n, uint8_t seed)
{
	DiskBytes out(n);
	for (size_t i = 0; i < n; ++i)
		out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
	return out;
}

// A fresh ModelDiskBed per test. Its destructor disconnects if still connected and fails the test
// for any command block the disk did not know.
class SafeDiskRoad : public ::testing::TestWithParam<SafeType>
{
protected:
	SafeDiskRoad()
		: disk(GetParam().costype, GetParam().enumerate, GetParam().kind)
	{
	}

	SafeBed disk;
};

TEST_P(SafeDiskRoad, ConnectReadSerialWriteAndReadBlocks)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	// The model accepts the host at connect, since the bed's default keys are left as they are.
	EXPECT_TRUE(disk.model.authenticated());
	/* Connect: the challenge read, then the authentication with key
	 * selector 1; nothing is read back. */
	const DiskBytes challenge = { 0x3C, 0x06, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
	const DiskBytes auth = { 0x3B, 0x07, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
	// Exactly these two blocks, and nothing after them: connect reads nothing back from the disk.
	EXPECT_EQ(disk.blocksSince(0), (std::vector<DiskBytes>{ challenge, auth }));

	// The model's serial can change between calls; the API reads it from the disk each time.
	disk.model.setSerial(std::string(31, 'Z'));
	_COSAPI_DevInfo info{};
	ASSERT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x8, &info), COS_OK);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(info.pbSerialNumber)), std::string(31, 'Z'));
	disk.model.setSerial(std::string(32, 'Z'));
	// 31 characters fit and 32 do not. On the refusal the serial field is left empty rather than
	// cut short.
	EXPECT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x8, &info), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(info.pbSerialNumber[0], 0);
	// Of the two bits, only 0x8 is served; 0x10 is refused.
	EXPECT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, 0x10, &info), COS_NOT_SUPPORTED);

	/* Block 1 lies at the kind's base plus 1. */
	const DiskBytes two = pattern(1024, 3);
	// Two blocks from block 1, 1024 bytes in one call. The model stores them at base+1 and base+2,
	// 512 bytes each.
	ASSERT_EQ(disk.diskAPI()->writeBlockData(disk.handle(), nullptr, 1, two.data(), 2), COS_OK);
	const uint32_t base = GetParam().blockBase;
	EXPECT_EQ(disk.model.block(base + 1), DiskBytes(two.begin(), two.begin() + 512));
	EXPECT_EQ(disk.model.block(base + 2), DiskBytes(two.begin() + 512, two.end()));
	DiskBytes read(1024);
	const size_t readFrom = disk.disk.log().size();
	ASSERT_EQ(disk.diskAPI()->readBlockData(disk.handle(), nullptr, 1, read.data(), 2), COS_OK);
	EXPECT_EQ(read, two);
	// The read's command block, checked against the expected bytes. Byte 3 carries 0x01 for block
	// 1, byte 5 carries base>>16 (8 for 0x80000, 0 for Safe2), and byte 7 carries the count 2.
	const DiskBytes cdb = disk.blocksSince(readFrom).at(0);
	const DiskBytes expected = { 0x3C, 0x02, 0x05, 0x01, 0x00,
				     static_cast<uint8_t>(base >> 16), 0x00, 0x02, 0, 0, 0,
				     0,    0,    0,    0,    0 };
	EXPECT_EQ(cdb, expected);
	// The transfer asks for the whole 1024 bytes at once.
	EXPECT_EQ(disk.disk.log()[readFrom].readLength, 1024u);
	/* Without a buffer the blocks are read and dropped. */
	const size_t dropFrom = disk.disk.log().size();
	ASSERT_EQ(disk.diskAPI()->readBlockData(disk.handle(), nullptr, 1, nullptr, 2), COS_OK);
	// A null buffer still sends the same command block; only the copy to the caller is skipped.
	EXPECT_EQ(disk.blocksSince(dropFrom), std::vector<DiskBytes>{ expected });

	_COSAPI_LunInfo luns[3];
	size_t count = 0;
	// A null array with a count asks only how many partitions there are.
	ASSERT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, nullptr, &count), COS_OK);
	EXPECT_EQ(count, 3u);
	count = 2;
	// Too small an array fails but writes the needed count back, so the caller can retry with 3.
	EXPECT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, luns, &count),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 3u);
	ASSERT_EQ(disk.diskAPI()->getPartitionInfo(disk.handle(), nullptr, luns, &count), COS_OK);
	// Every partition field is filled in.
	EXPECT_EQ(luns[1].fieldMask, 0x1Fu);
	EXPECT_EQ(luns[1].lunType, 3u);
	EXPECT_EQ(luns[1].lunStart, 4096u);
	EXPECT_EQ(luns[1].lunSize, 65536u);
	uint64_t size = 0;
	// Sector size and unlock are refused for this disk.
	EXPECT_EQ(disk.diskAPI()->getSectorSize(disk.handle(), nullptr, &size), COS_NOT_SUPPORTED);
	EXPECT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 1), COS_NOT_SUPPORTED);

	const std::string serial = "SAFE-NEW-SERIAL";
	ASSERT_EQ(disk.devAPI()->writeSN(disk.handle(), nullptr,
					 reinterpret_cast<const unsigned char *>(serial.data()),
					 serial.size()),
		  COS_OK);
	// The model keeps what writeSN sent apart from the serial it reports.
	EXPECT_EQ(disk.model.writtenSerial(), serial);

	// The emulated disk saw no framing or protocol fault across the whole sequence.
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
	ASSERT_EQ(disk.disconnect(), COS_OK);
}

// 450 blocks go out as reads of 200, 200 and 50 blocks. The third starts at block 10+400, so
// cdb[3], the low byte of its address, is (base+410) mod 256. That gives 154 for both bases.
TEST_P(SafeDiskRoad, ReadsAreSplitAtTheTransportBoundAndLargeWritesRefused)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	const uint32_t base = GetParam().blockBase;
	const DiskBytes data = pattern(450 * 512, 9);
	for (uint32_t i = 0; i < 450; ++i)
		disk.model.putBlock(base + 10 + i,
				    DiskBytes(data.begin() + static_cast<long>(i * 512),
					      data.begin() + static_cast<long>((i + 1) * 512)));
	DiskBytes read(data.size());
	const size_t from = disk.disk.log().size();
	ASSERT_EQ(disk.diskAPI()->readBlockData(disk.handle(), nullptr, 10, read.data(), 450), COS_OK);
	EXPECT_EQ(read, data);
	const auto log = disk.disk.log();
	ASSERT_EQ(log.size() - from, 3u);
	EXPECT_EQ(log[from].readLength, 200u * 512);
	EXPECT_EQ(log[from + 1].readLength, 200u * 512);
	EXPECT_EQ(log[from + 2].readLength, 50u * 512);
	EXPECT_EQ(log[from + 2].cdb[3], static_cast<uint8_t>(base + 410));

	/* A write is one transfer: 199 blocks fit, 200 do not. */
	const DiskBytes big = pattern(200 * 512, 1);
	// A refused write must reach the disk not at all, checked through the log size staying put.
	const size_t writeFrom = disk.disk.log().size();
	EXPECT_EQ(disk.diskAPI()->writeBlockData(disk.handle(), nullptr, 0, big.data(), 200),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(disk.disk.log().size(), writeFrom);
	ASSERT_EQ(disk.diskAPI()->writeBlockData(disk.handle(), nullptr, 0, big.data(), 199), COS_OK);
	// The 199th block, index 198, landed at base+198, so the whole single transfer was stored.
	EXPECT_EQ(disk.model.block(base + 198), DiskBytes(big.begin() + 198 * 512, big.begin() + 199 * 512));

	/* Blocks past the disk's 32-bit addresses would wrap onto others. */
	const uint64_t last = 0xFFFFFFFFull - base;
	// With last = 0xFFFFFFFF - base, the first block maps to 0xFFFFFFFF and the second to 2^32.
	// That does not fit the disk's 32-bit address, so both calls are refused.
	EXPECT_EQ(disk.diskAPI()->readBlockData(disk.handle(), nullptr, last, read.data(), 2),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(disk.diskAPI()->writeBlockData(disk.handle(), nullptr, 1ull << 32, big.data(), 1),
		  COS_ARGUMENTBAD);
	// Only the 199-block write reached the disk; both out-of-range calls were refused before
	// sending.
	EXPECT_EQ(disk.disk.log().size(), writeFrom + 1);
}

/* The disk does not answer the authentication: a host without the key
 * connects, and finds the disk's blocks (and PIN) refused. */
TEST_P(SafeDiskRoad, AHostWithoutTheKeyCannotUseTheDisk)
{
	// Keys unlike the host's make the disk reject the authentication, yet connect still returns
	// COS_OK.
	disk.model.setAuthKeys(DiskBytes(32, 0x01), DiskBytes(32, 0x02));
	ASSERT_EQ(disk.connect(), COS_OK);
	EXPECT_EQ(disk.model.authFailures(), 1u);
	EXPECT_FALSE(disk.model.authenticated());

	const uint32_t base = GetParam().blockBase;
	disk.model.putBlock(base + 1, pattern(512, 9));
	DiskBytes read(512, 0xEE);
	EXPECT_NE(disk.diskAPI()->readBlockData(disk.handle(), nullptr, 1, read.data(), 1), COS_OK);
	// A failed read leaves the caller's buffer untouched (all 0xEE).
	EXPECT_EQ(read, DiskBytes(512, 0xEE));
	const DiskBytes data = pattern(512, 4);
	EXPECT_NE(disk.diskAPI()->writeBlockData(disk.handle(), nullptr, 2, data.data(), 1), COS_OK);
	EXPECT_NE(disk.model.block(base + 2), data);
	// Only the Safe2 kind has a PIN; unauthenticated, even the right PIN is refused.
	if (GetParam().kind == SafeDiskModel::Kind::Safe2) {
		const DiskBytes pin = disk.model.pin();
		EXPECT_NE(COSAPI_VerifyPIN(disk.connection, nullptr, 0, pin.data(), pin.size()), COS_OK);
		EXPECT_FALSE(disk.model.pinVerified());
	}
}

INSTANTIATE_TEST_SUITE_P(SecureDisks, SafeDiskRoad, ::testing::ValuesIn(kTypes), typeName);

TEST(SafeDisk, IsoAreaPassThroughAndBootRom)
{
	SafeBed disk(19, MassStorage_EnumDevice_BlockDisk_Ex, SafeDiskModel::Kind::Safe);
	ASSERT_EQ(disk.connect(), COS_OK);

	const DiskBytes iso = pattern(600, 5);
	// Sectors are 512 bytes, so 600 bytes written at offset 1024 fill sector 2 and the first 88
	// bytes of sector 3. The rest of sector 3 is zero.
	ASSERT_EQ(disk.devAPI()->writeISO(disk.handle(), nullptr, 1024ul, iso.data(), iso.size()), COS_OK);
	DiskBytes expected(iso.begin() + 512, iso.end());
	expected.resize(512, 0x00);
	EXPECT_EQ(disk.model.isoSector(3), expected);
	// Offset 100 is refused.
	EXPECT_EQ(disk.devAPI()->writeISO(disk.handle(), nullptr, 100ul, iso.data(), iso.size()),
		  COS_ARGUMENTBAD);
	DiskBytes read(600);
	size_t length = read.size();
	ASSERT_EQ(disk.devAPI()->readISO(disk.handle(), nullptr, 1100ul, read.data(), &length), COS_OK);
	EXPECT_EQ(read, iso);

	/* A ready APDU goes through whole and comes back as the disk sent it. */
	const DiskBytes apdu = { 0x00, 0x84, 0x00, 0x00, 0x08 };
	DiskBytes reply(16);
	size_t replyLength = 0;
	// A null reply buffer asks only for the reply's length, 7 bytes.
	ASSERT_EQ(COSAPI_SendCommandEx(disk.connection, nullptr, 3, apdu.data(), apdu.size(), nullptr,
				       &replyLength),
		  COS_OK);
	EXPECT_EQ(replyLength, 7u);
	replyLength = 6;
	EXPECT_EQ(COSAPI_SendCommandEx(disk.connection, nullptr, 3, apdu.data(), apdu.size(),
				       reply.data(), &replyLength),
		  COS_BUFFER_TOO_SMALL);
	// Too small a buffer fails and leaves replyLength at the caller's 6.
	EXPECT_EQ(replyLength, 6u);
	replyLength = 7;
	ASSERT_EQ(COSAPI_SendCommandEx(disk.connection, nullptr, 3, apdu.data(), apdu.size(),
				       reply.data(), &replyLength),
		  COS_OK);
	EXPECT_EQ(replyLength, 7u);
	EXPECT_EQ(DiskBytes(reply.begin(), reply.begin() + 7),
		  (DiskBytes{ 0x08, 0x00, 0x00, 0x84, 0x00, 0x90, 0x00 }));
	// Mode 2 is refused and mode 3 is the pass-through. An APDU that is null with zero length
	// fails as COS_BASEAPI_INVALID.
	EXPECT_EQ(COSAPI_SendCommandEx(disk.connection, nullptr, 2, apdu.data(), apdu.size(),
				       reply.data(), &replyLength),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_SendCommandEx(disk.connection, nullptr, 3, nullptr, 0, reply.data(),
				       &replyLength),
		  COS_BASEAPI_INVALID);

	const size_t before = disk.disk.log().size();
	EXPECT_EQ(disk.devAPI()->formatDevice(disk.handle(), nullptr, 0, nullptr, 0), COS_NOT_SUPPORTED);
	EXPECT_EQ(disk.devAPI()->shuffle(disk.handle(), nullptr), COS_NOT_SUPPORTED);
	// Format and shuffle are refused without sending any command to the disk.
	EXPECT_EQ(disk.disk.log().size(), before);
	// Clearing the COS leaves the disk in its boot ROM.
	ASSERT_EQ(COSAPI_FPModule_ClearCOS(disk.connection, nullptr), COS_OK);
	EXPECT_TRUE(disk.model.inBootRom());
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
}

TEST(Safe2Disk, UserPinInEncipheredSectors)
{
	SafeBed disk(175, MassStorage_EnumDevice_Block2Disk_Ex, SafeDiskModel::Kind::Safe2);
	ASSERT_EQ(disk.connect(), COS_OK);

	// 9 is neither answer, so a call that wrote nothing would fail the checks below.
	uint8_t state = 9;
	ASSERT_EQ(COSAPI_GetPINInitState(disk.connection, nullptr, 0, &state), COS_OK);
	EXPECT_EQ(state, 1);
	ASSERT_EQ(COSAPI_GetPINVerifyState(disk.connection, nullptr, 0, &state), COS_OK);
	EXPECT_EQ(state, 0);
	const DiskBytes wrong = { '0' };
	EXPECT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, wrong.data(), wrong.size()),
		  COS_DEV_PIN_VERIFY_FAIL);
	uint64_t tries = 0;
	ASSERT_EQ(COSAPI_GetRetryCount(disk.connection, nullptr, 0, &tries), COS_OK);
	// One wrong PIN costs one try of kMaxTries.
	EXPECT_EQ(tries, SafeDiskModel::kMaxTries - 1u);
	// A zero-length PIN is refused before anything is sent.
	EXPECT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, wrong.data(), 0), COS_ARGUMENTBAD);

	const DiskBytes pin = disk.model.pin();
	ASSERT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, pin.data(), pin.size()), COS_OK);
	EXPECT_TRUE(disk.model.pinVerified());
	ASSERT_EQ(COSAPI_GetPINVerifyState(disk.connection, nullptr, 0, &state), COS_OK);
	EXPECT_EQ(state, 1);
	// The last framed sector the disk took has the one-byte body 0x01.
	EXPECT_EQ(disk.disk.sectors().back().body, (DiskBytes{ 0x01 }));

	const DiskBytes fresh = { 'n', 'e', 'w', '!' };
	ASSERT_EQ(COSAPI_ChangePIN(disk.connection, nullptr, 0, pin.data(), pin.size(), fresh.data(),
				   fresh.size()),
		  COS_OK);
	// The change sends old PIN, one byte, then new PIN in one sector. For the new PIN "new!" that
	// is pin.size() + 1 + 4 bytes.
	EXPECT_EQ(disk.disk.sectors().back().body.size(), pin.size() + 1 + fresh.size());
	EXPECT_EQ(disk.model.pin(), fresh);
	// A PIN that is already set cannot be initialised again.
	EXPECT_EQ(COSAPI_InitPIN(disk.connection, nullptr, 0, fresh.data(), fresh.size()),
		  COS_NOT_SUPPORTED);
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
}

TEST(Safe2Disk, ADiskThatStaysIdleEndsTheCommandAfterFifteenSeconds)
{
	SafeBed disk(175, MassStorage_EnumDevice_Block2Disk_Ex, SafeDiskModel::Kind::Safe2);
	ASSERT_EQ(disk.connect(), COS_OK);
	/* The disk takes the command and never answers. */
	disk.disk.onCommand(0x53, [](const DiskBytes &) { return cosapi::sim::DiskSim::Answers{}; });
	const uint64_t before = disk.clock.sleptUs();
	const DiskBytes pin = disk.model.pin();
	EXPECT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, pin.data(), pin.size()),
		  COS_DEV_TIMEOUT);
	// Measured on the fake clock, so the test does not really wait. The limit is 15 s, with a 0.1
	// s margin for the last poll's step.
	const uint64_t waited = disk.clock.sleptUs() - before;
	EXPECT_GE(waited, 15000000u);
	EXPECT_LT(waited, 15100000u);
}

} /* namespace */
