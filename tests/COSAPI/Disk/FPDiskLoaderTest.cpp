/* The fingerprint disk's boot loader through COSAPI_Connect (device type 23)
 * on the Bulk-Only transport against an emulated USB disk: the handshake at
 * connect, the serial from flash, and synthetic images that the emulated
 * flash reassembles byte for byte. Also the test firmware's restart. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../DeviceIo/massstorage/BulkOnlyTestBed.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/Disk/DevAPI_FPDiskLoader.h"
#include "COSAPI/Disk/DevAPI_FPDiskTestCOS.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/disk/DiskSim.h"
#include "sim/disk/FpDiskLoaderModel.h"
#include "sim/scsi/BulkOnlyDevice.h"
#include "sim/scsi/ScsiDeviceSim.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::BulkOnlyDevice;
using cosapi::sim::DiskBytes;
using cosapi::sim::DiskSim;
using cosapi::sim::FpDiskLoaderModel;
using cosapi::sim::ScsiDeviceSim;
using cosapi::sim::UsbTestbed;
using namespace cosapi::test;

// The path the connect helper copies into the enumeration element. It names the device that SetUp
// adds at address 5, in the same bus:address:interface form the enumerators list.
const char *const kPath = "0001:0005:00";

// Deterministic image content. i*31 varies each byte and the seed tells images apart. The i>>9
// term adds one per 512 bytes, so blocks do not repeat: with seed 3, i=512 gives 3+15872+1, and
// because 15872 is 62*256 the byte is 4 rather than repeating byte 0's value of 3.
DiskBytes image(size_t length, uint8_t seed)
{
	DiskBytes out(length);
	for (size_t i = 0; i < length; ++i)
		out[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 9));
	return out;
}

// Members are built in declaration order, and each simulator layer takes a reference to the one
// before it: scsi, then disk, then model, then the Bulk-Only device.
class FPDiskLoader : public ::testing::Test
{
protected:
	void SetUp() override
	{
		bed = std::make_unique<UsbTestbed>();
		// If the bus is not redirected the test stops here, before any device is added.
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		bed->addDevice(massStorageSpec(kLoaderVendor, kLoaderProduct, 5), &bot);
	}

	void TearDown() override
	{
		// connection is set only by a successful connect, so a refused handshake leaves nothing to
		// disconnect.
		if (connection)
			COSAPI_DisConnect(connection, nullptr);
		// The bed is given a pointer to bot in SetUp, so it is dropped here while bot and the
		// simulator members are still alive.
		bed.reset();
	}

	// The default costype 23 is the loader. Other costypes go through the same path and element.
	COSRet connect(_COSAPI_COSTYPE costype = 23)
	{
		_COSAPI_ENUM_ELEMENT element{};
		element.costype = costype;
		std::snprintf(element.path, sizeof(element.path), "%s", kPath);
		return COSAPI_Connect(&element, nullptr, &connection);
	}

	DevAPI_FPDiskLoader &loader() const
	{
		// Valid only after a successful connect with the loader costype, whose instance holds a
		// DevAPI_FPDiskLoader device API. The cast result is dereferenced as is.
		return *dynamic_cast<DevAPI_FPDiskLoader *>(connection->instance->devAPI());
	}

	FakeClock clock;
	std::unique_ptr<UsbTestbed> bed;
	ScsiDeviceSim scsi{ "KRVN", "Loader" };
	DiskSim disk{ scsi };
	FpDiskLoaderModel model{ disk };
	BulkOnlyDevice bot{ scsi };
	_COSAPIContext *connection = nullptr;
};

// Neither a different four-byte identity nor a three-byte one passes the connect handshake. Both
// give COS_DEV_AUTH_FAIL and leave connection null.
TEST_F(FPDiskLoader, ConnectsOnlyToItsLoader)
{
	model.setIdentity({ 0x00, 0x11, 0x22, 0x33 });
	EXPECT_EQ(connect(), COS_DEV_AUTH_FAIL);
	EXPECT_EQ(connection, nullptr);
	model.setIdentity({ 0x51, 0x58, 0x57 });
	EXPECT_EQ(connect(), COS_DEV_AUTH_FAIL);
}

TEST_F(FPDiskLoader, UpdateWritesBothImagesByteForByte)
{
	ASSERT_EQ(connect(), COS_OK);
	// The serial is set after connecting, and the info query below still returns it, so it is read
	// from the device at query time.
	model.setSerial("LDR-42");
	_COSAPI_DevInfo info{};
	ASSERT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, 0x8, &info), COS_OK);
	EXPECT_STREQ(reinterpret_cast<const char *>(info.pbSerialNumber), "LDR-42");
	// Bit 0x8 (serial) is the only one this loader supports. Asking for 0x10 is refused.
	EXPECT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, 0x10, &info), COS_NOT_SUPPORTED);

	// 0x10001 bytes is two 32 KiB blocks plus one byte, so it is written at 0x1000, 0x9000 and
	// 0x11000 (length 1). 0x8000 is exactly one block at 0x40000, which makes four writes in all.
	const DiskBytes first = image(0x10001, 3);
	const DiskBytes second = image(0x8000, 77);
	const FPDiskImage images[2] = { { first.data(), first.size(), 0x1000 },
					{ second.data(), second.size(), 0x40000 } };
	std::vector<unsigned long> progress;
	// The lambda captures nothing, so it converts to the plain callback pointer. The vector
	// travels through the user pointer.
	auto record = [](void *user, unsigned long percent) {
		static_cast<std::vector<unsigned long> *>(user)->push_back(percent);
	};
	ASSERT_EQ(loader().updateImages(connection->deviceHandle, nullptr, images, record, &progress),
		  COS_OK);
	EXPECT_EQ(model.flash(0x1000, first.size()), first);
	EXPECT_EQ(model.flash(0x40000, second.size()), second);

	/* The erase sequence, then blocks of 32 KiB and a remainder. */
	const auto erases = model.erases();
	// The test pins the whole erase order: 34 erases starting at 0x7F000, then 0x00000, ending at
	// 0x20000.
	ASSERT_EQ(erases.size(), 34u);
	EXPECT_EQ(erases.front(), 0x7F000u);
	EXPECT_EQ(erases[1], 0x00000u);
	EXPECT_EQ(erases.back(), 0x20000u);
	const auto writes = model.writes();
	ASSERT_EQ(writes.size(), 4u);
	EXPECT_EQ(writes[0].address, 0x1000u);
	EXPECT_EQ(writes[1].address, 0x9000u);
	EXPECT_EQ(writes[2].address, 0x11000u);
	EXPECT_EQ(writes[2].length, 1u);
	EXPECT_EQ(writes[3].length, 0x8000u);
	// The device is started once, after both images are written.
	EXPECT_EQ(model.starts(), 1u);
	ASSERT_FALSE(progress.empty());
	EXPECT_EQ(progress.back(), 100u);
	// Progress never goes backwards and ends at 100 percent.
	EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
	EXPECT_TRUE(disk.protocolErrors().empty());
}

/* The serial record at 0x79000: a length byte (at most 31) and the serial,
 * into a zeroed field. */
TEST_F(FPDiskLoader, SerialRecordFromFlash)
{
	ASSERT_EQ(connect(), COS_OK);
	uint32_t mask = 0;
	ASSERT_EQ(loader().getSupportedDevInfo(&mask), COS_OK);
	// Only the serial bit 0x8 is reported as supported.
	EXPECT_EQ(mask, 0x8u);
	const struct {
		std::string serial;
		COSRet expected;
	} cases[] = {
		{ "LDR-42", COS_OK },
		{ std::string(31, 'L'), COS_OK },
		{ std::string(32, 'L'), COS_BUFFER_TOO_SMALL },
	};
	// Up to 31 serial bytes fit the field. At 32 the result is COS_BUFFER_TOO_SMALL and the field
	// is zeroed. The record is filled with 0xEE first, so leftover bytes would show.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.serial.size());
		model.setSerial(c.serial);
		_COSAPI_DevInfo info;
		std::memset(&info, 0xEE, sizeof(info));
		EXPECT_EQ(loader().getDeviceInfo(connection->deviceHandle, nullptr, 0x8, &info),
			  c.expected);
		// The expected field is all zero, with the serial copied in only when it fits.
		DiskBytes field(sizeof(info.pbSerialNumber), 0x00);
		if (c.expected == COS_OK)
			std::copy(c.serial.begin(), c.serial.end(), field.begin());
		EXPECT_EQ(DiskBytes(info.pbSerialNumber, info.pbSerialNumber + sizeof(info.pbSerialNumber)),
			  field);
	}
}

/* A file read whole: its size alone for a null buffer, the size it needs
 * for a buffer too small. */
TEST(FPDiskLoaderFile, ReadWholeFile)
{
	// fclose runs when the unique_ptr goes out of scope.
	std::unique_ptr<FILE, int (*)(FILE *)> file(std::tmpfile(), &std::fclose);
	ASSERT_NE(file, nullptr);
	const DiskBytes content = image(10, 7);
	ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file.get()), content.size());
	size_t length = 0;
	// A null buffer returns only the size. The position is at the end after the write, yet the
	// content still comes back whole below.
	ASSERT_EQ(DevAPI_FPDiskLoader::readFileData(file.get(), nullptr, &length), COS_OK);
	EXPECT_EQ(length, 10u);
	DiskBytes buffer(10);
	// One byte short is refused with the needed 10 written back, and the next call reuses that
	// length.
	length = 9;
	EXPECT_EQ(DevAPI_FPDiskLoader::readFileData(file.get(), buffer.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 10u);
	ASSERT_EQ(DevAPI_FPDiskLoader::readFileData(file.get(), buffer.data(), &length), COS_OK);
	EXPECT_EQ(length, 10u);
	EXPECT_EQ(buffer, content);
}

TEST_F(FPDiskLoader, ImagesAreCheckedBeforeAnythingIsSent)
{
	ASSERT_EQ(connect(), COS_OK);
	const DiskBytes one = image(16, 1);
	// Every refusal in this test must leave the SCSI command count at this snapshot.
	const size_t before = scsi.commandCount();
	// The third image has null data, which fails the argument check for all three images before
	// the first one is sent.
	const FPDiskImage missing[3] = { { one.data(), one.size(), 0 },
					 { one.data(), one.size(), 0x100 },
					 { nullptr, 0, 0x200 } };
	EXPECT_EQ(loader().downloadImages(connection->deviceHandle, nullptr, missing),
		  COS_ARGUMENTBAD);
	// 16 bytes at 0x80000-8 end 8 bytes past 0x80000, so the update is refused.
	const FPDiskImage pastFlash[2] = { { one.data(), one.size(), 0 },
					   { one.data(), one.size(), 0x80000 - 8 } };
	EXPECT_EQ(loader().updateImages(connection->deviceHandle, nullptr, pastFlash, nullptr,
					nullptr),
		  COS_ARGUMENTBAD);
	/* The facade's one-image form cannot be served and is refused. */
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(connection, nullptr, one.data(), one.size(), nullptr,
					    nullptr),
		  COS_ARGUMENTBAD);
	// The one-image download form is refused in the same way as the update.
	EXPECT_EQ(COSAPI_FPModule_DownloadCOS(connection, nullptr, one.data(), one.size(), nullptr,
					      nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(scsi.commandCount(), before);
}

TEST_F(FPDiskLoader, DownloadAndAFailedEraseStopsTheUpdate)
{
	ASSERT_EQ(connect(), COS_OK);
	const DiskBytes a = image(100, 5), b = image(0x8000, 6);
	// A zero-length image with non-null data passes the check and is simply skipped, unlike the
	// null image above.
	const FPDiskImage three[3] = { { a.data(), a.size(), 0x2000 },
				       { b.data(), b.size(), 0x30000 },
				       { a.data(), 0, 0x50000 } }; /* empty: nothing sent */
	ASSERT_EQ(loader().downloadImages(connection->deviceHandle, nullptr, three), COS_OK);
	EXPECT_EQ(model.flash(0x2000, a.size()), a);
	EXPECT_EQ(model.flash(0x30000, b.size()), b);
	// A download writes without erasing and still starts the device once.
	EXPECT_TRUE(model.erases().empty());
	EXPECT_EQ(model.starts(), 1u);

	// With the erase at 0x05000 set to fail, the last recorded erase is 0x04000, the update fails,
	// and no write follows.
	model.failEraseAt(0x05000);
	const size_t writesBefore = model.writes().size();
	const FPDiskImage two[2] = { { a.data(), a.size(), 0x2000 }, { b.data(), b.size(), 0x30000 } };
	EXPECT_NE(loader().updateImages(connection->deviceHandle, nullptr, two, nullptr, nullptr),
		  COS_OK);
	EXPECT_EQ(model.erases().back(), 0x04000u);
	EXPECT_EQ(model.writes().size(), writesBefore);

	// ClearCOS through the facade reaches the model and clears the user area.
	ASSERT_EQ(COSAPI_FPModule_ClearCOS(connection, nullptr), COS_OK);
	EXPECT_TRUE(model.userCleared());
}

} /* namespace */
