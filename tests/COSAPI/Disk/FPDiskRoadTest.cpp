/* The road of every fingerprint disk type: connect (the vendor channel
 * opens, nothing else is sent), enrol two fingers, name one, verify the PIN
 * and a finger, unlock the protected partition, read a sector of the ISO
 * area and disconnect. Then the refusals on that road, and the host
 * authentication a disk may ask for. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/DiskSettings.h"
#include "FPDiskBed.h"
#include "sim/disk/DiskSimCodec.h"

namespace {

using namespace fpdisktest;
using cosapi::sim::DiskSimCodec;
using disktest::finishEnrolment;

class FPDiskRoad : public ::testing::TestWithParam<DiskType>
{
protected:
	FPDiskRoad() : disk(GetParam()) {}

	FPDiskBed disk;
};

TEST_P(FPDiskRoad, ConnectEnrolVerifyUnlockAndRead)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	EXPECT_TRUE(disk.model.channelOpen());
	/* The vendor channel open is all a connect sends. */
	const DiskBytes channelOpen = { 0x3B, 0x03, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x4F, 0 };
	EXPECT_EQ(disk.blocksSince(0), std::vector<DiskBytes>{ channelOpen });
	EXPECT_FALSE(disk.model.authenticated());
	/* The disk's time after the channel opens goes through the clock. */
	EXPECT_GE(disk.clock.sleptUs(), 1100000u);

	/* Two enrolments: the disk picks the slots, the library names them. */
	disk.model.setEnrolTouches(3);
	for (uint64_t expected : { 0u, 1u }) {
		_COSAPI_EnrollFPMessage message{};
		message.target.kind = 1;
		message.target.index = 9; /* not read: the disk decides */
		ASSERT_EQ(COSAPI_EnrollFP(disk.connection, nullptr, &message), COS_OK);
		_COSAPI_FPRecord record{};
		std::vector<COSRet> seen;
		ASSERT_EQ(finishEnrolment(disk.connection, record, seen), COS_OK);
		EXPECT_EQ(record.kind, 1);
		EXPECT_EQ(record.index, expected);
		EXPECT_EQ(std::count(seen.begin(), seen.end(), COS_DEV_FP_GOOD_FINGER), 2);
		EXPECT_EQ(std::count(seen.begin(), seen.end(), COS_DEV_WAITING), 3);
	}
	EXPECT_EQ(disk.model.fingers(), (std::set<uint8_t>{ 0, 1 }));

	_COSAPI_FPRecord second{};
	ASSERT_EQ(COSAPI_InitFPRecord_Index(&second, 1), COS_OK);
	ASSERT_EQ(COSAPI_WriteFPName(disk.connection, nullptr, &second, "left thumb"), COS_OK);
	EXPECT_EQ(disk.model.name(1), "left thumb");
	char name[33];
	size_t length = sizeof(name);
	ASSERT_EQ(COSAPI_ReadFPName(disk.connection, nullptr, &second, name, &length), COS_OK);
	EXPECT_STREQ(name, "left thumb");
	EXPECT_EQ(length, 11u);

	/* The finger on the sensor matches slot 1. */
	disk.model.presentFinger(1);
	_COSAPI_VerifyFPMessage verify{};
	ASSERT_EQ(COSAPI_VerifyFP(disk.connection, nullptr, &verify), COS_OK);
	_COSAPI_VerifyFPResult results[4] = {};
	size_t count = 4;
	EXPECT_EQ(COSAPI_GetVerifyFPState(disk.connection, nullptr, results, &count),
		  COS_DEV_WAITING);
	count = 4;
	ASSERT_EQ(COSAPI_GetVerifyFPState(disk.connection, nullptr, results, &count), COS_OK);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(results[0].record.index, 1u);
	uint8_t verified = 9;
	ASSERT_EQ(COSAPI_GetFPVerifyState(disk.connection, nullptr, &second, &verified), COS_OK);
	EXPECT_EQ(verified, 1);

	const DiskBytes pin = disk.model.pin();
	uint8_t pinState = 9;
	ASSERT_EQ(COSAPI_GetPINVerifyState(disk.connection, nullptr, 0, &pinState), COS_OK);
	EXPECT_EQ(pinState, 0);
	ASSERT_EQ(COSAPI_VerifyPIN(disk.connection, nullptr, 0, pin.data(), pin.size()), COS_OK);
	ASSERT_EQ(COSAPI_GetPINVerifyState(disk.connection, nullptr, 0, &pinState), COS_OK);
	EXPECT_EQ(pinState, 1);

	/* Unlock the protected partition, then read a sector. */
	unsigned char locked = 9;
	ASSERT_EQ(disk.diskAPI()->getLockStatus(disk.handle(), nullptr, 1, &locked), COS_OK);
	EXPECT_EQ(locked, 1);
	ASSERT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 1), COS_OK);
	EXPECT_FALSE(disk.model.locked(1));
	EXPECT_EQ(disk.diskAPI()->unlockDisk(disk.handle(), nullptr, 1), COS_DISK_ALREADY_UNLOCKED);
	ASSERT_EQ(disk.diskAPI()->getLockStatus(disk.handle(), nullptr, 1, &locked), COS_OK);
	EXPECT_EQ(locked, 0);

	DiskBytes sector(512);
	for (size_t i = 0; i < sector.size(); ++i)
		sector[i] = static_cast<uint8_t>(i * 7);
	disk.model.putIsoSector(3, sector);
	DiskBytes read(512);
	size_t readLength = read.size();
	ASSERT_EQ(disk.devAPI()->readISO(disk.handle(), nullptr, 3ul * 512, read.data(), &readLength),
		  COS_OK);
	EXPECT_EQ(read, sector);

	ASSERT_EQ(disk.disconnect(), COS_OK);
	EXPECT_FALSE(disk.model.channelOpen());
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
}

TEST_P(FPDiskRoad, SectorsAreEncipheredExactlyWhenTheTypeSaysSo)
{
	ASSERT_EQ(disk.connect(), COS_OK);
	const size_t from = disk.scsi.commandCount();
	size_t count = 0;
	ASSERT_EQ(COSAPI_GetFPList(disk.connection, nullptr, nullptr, &count), COS_OK);
	const auto commands = disk.scsi.commands();
	ASSERT_GT(commands.size(), from);
	const DiskBytes wire = commands[from].dataOut;
	const bool plain = DiskSimCodec::parseCommand(wire).ok;
	EXPECT_EQ(plain, GetParam().kind == FpDiskModel::Kind::Plain);
}

/* A disk that serves authenticated hosts only: the authentication write
 * itself is taken either way (the disk says nothing back), and the verdict
 * shows in the disk commands that follow. */
TEST_P(FPDiskRoad, RefusedHostCannotUseTheDisk)
{
	disk.model.setRequireAuth(true);
	disk.model.setAuthKeys(DiskBytes(32, 0x44), DiskBytes(32, 0x45));
	ASSERT_EQ(disk.connect(), COS_OK);
	const size_t from = disk.disk.log().size();
	EXPECT_EQ(disk.devAPI()->externalAuth(disk.handle(), nullptr, 0ul), COS_OK);
	EXPECT_EQ(disk.model.authFailures(), 1u);
	/* Challenge read and authentication write, nothing read back. */
	const auto blocks = disk.blocksSince(from);
	ASSERT_EQ(blocks.size(), 2u);
	EXPECT_EQ(DiskBytes(blocks[0].begin(), blocks[0].begin() + 3), (DiskBytes{ 0x3C, 0x06, 0x01 }));
	EXPECT_EQ(DiskBytes(blocks[1].begin(), blocks[1].begin() + 4),
		  (DiskBytes{ 0x3B, 0x07, 0x01, 0x00 }));

	size_t count = 0;
	EXPECT_NE(COSAPI_GetFPList(disk.connection, nullptr, nullptr, &count), COS_OK);
	const DiskBytes pin = disk.model.pin();
	EXPECT_NE(COSAPI_VerifyPIN(disk.connection, nullptr, 0, pin.data(), pin.size()), COS_OK);
	EXPECT_FALSE(disk.model.pinVerified());
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
}

TEST_P(FPDiskRoad, HostKeyFromTheInstalledSettings)
{
	/* A product installs its disks' keys; the emulated disk shares them. */
	DiskSettings settings;
	settings.authKeys[0].fill(0x3C);
	DiskSettings::install(settings);
	disk.model.setRequireAuth(true);
	disk.model.setAuthKeys(DiskBytes(32, 0x3C), DiskBytes(32, 0x00));
	ASSERT_EQ(disk.connect(), COS_OK);
	EXPECT_EQ(disk.devAPI()->externalAuth(disk.handle(), nullptr, 0ul), COS_OK);
	DiskSettings::restoreDefaults();
	EXPECT_TRUE(disk.model.authenticated());
	size_t count = 0;
	EXPECT_EQ(COSAPI_GetFPList(disk.connection, nullptr, nullptr, &count), COS_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryType, FPDiskRoad, ::testing::ValuesIn(diskTypes()), typeName);

} /* namespace */
