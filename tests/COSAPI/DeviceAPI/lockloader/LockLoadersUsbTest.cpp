/* The USB and HID lock modules and loaders connected as the driver
 * connects them: COSAPI_Connect on emulated USB devices of their device
 * kinds, the real libusb and HID transports under the factory's bundle. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "BlockLoaderRoads.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/DeviceAPI/loader/LoaderTestSupport.h"
#include "FactoryBed.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/loaders/BootRomSim.h"
#include "sim/loaders/TransferUsbBridge.h"
#include "sim/lockmodule/LockModuleSim.h"
#include "sim/lockmodule/LockUsbBridge.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using namespace lockloadertest;
using cosapi::sim::UsbDeviceDesc;

// Builds the device path the transports enumerate: bus 0001, the device address as four hex
// digits, then :00. Address 5 gives 0001:0005:00.
std::string usbPath(uint8_t address)
{
	char path[32];
	std::snprintf(path, sizeof(path), "0001:%04x:00", address);
	return path;
}

// Connects as the driver does, from an enumeration element filled by hand with only the device
// type and path. It uses EXPECT because ASSERT cannot be used in a function that returns a value,
// so on failure it returns null for the caller to check.
_COSAPIContext *connect(_COSAPI_COSTYPE costype, const std::string &path)
{
	_COSAPI_ENUM_ELEMENT element;
	std::memset(&element, 0, sizeof(element));
	element.costype = costype;
	std::snprintf(element.path, sizeof(element.path), "%s", path.c_str());
	_COSAPIContext *connection = nullptr;
	EXPECT_EQ(COSAPI_Connect(&element, nullptr, &connection), COS_OK);
	return connection;
}

TEST(LockLoadersOverUsb, VendorClassDevices)
{
	cosapi::test::FakeClock clock;
	cosapi::sim::LockModuleSim lock;
	// The lock simulator is reached through two bridges, from its requests to transfers and from
	// transfers to USB; the boot ROM goes through one.
	cosapi::sim::LockUsbBridge lockTransfers(lock);
	cosapi::sim::TransferUsbBridge lockUsb(lockTransfers);
	cosapi::sim::BootRomSim rom;
	cosapi::sim::TransferUsbBridge romUsb(rom);
	cosapi::sim::UsbTestbed bed;
	// The emulated devices exist only when the process runs under umockdev-wrapper.
	ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
	// The addresses 5 and 6 given here must match the paths passed to connect below.
	bed.addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, 0x0F19, 5), &lockUsb);
	bed.addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_ZEDI_BOOTROM, 0x1000, 6), &romUsb);

	_COSAPIContext *module = connect(222, usbPath(5));
	ASSERT_NE(module, nullptr);
	// Switching the lock module to its loader sends exactly one request: FE followed by four
	// bytes.
	ASSERT_EQ(COSAPI_FPModule_ToLoader(module, nullptr, 0, 0), COS_OK);
	ASSERT_EQ(lock.requests().size(), 1u);
	EXPECT_EQ(lock.requests()[0].content, hex("FE 4B52564E"));
	EXPECT_EQ(COSAPI_DisConnect(module, nullptr), COS_OK);

	_COSAPIContext *loader = connect(160, usbPath(6));
	ASSERT_NE(loader, nullptr);
	const Bytes image = syntheticImage(9000, 160);
	ProgressLog log;
	ASSERT_EQ(COSAPI_FPModule_DownloadCOS(loader, nullptr, image.data(), image.size(),
					      &ProgressLog::callback, &log),
		  COS_OK);
	EXPECT_EQ(rom.flash(), image);
	// With 9000 bytes, 45 and 91 are 4096 and 8192 bytes sent, as percentages rounded down. 100
	// closes the download, and the boot ROM's flash must then hold the whole image.
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 45, 91, 100 }));
	EXPECT_EQ(COSAPI_DisConnect(loader, nullptr), COS_OK);
}

TEST(LockLoadersOverUsb, HidDevices)
{
	cosapi::test::FakeClock clock;
	// The block loader runs on the road's HID model. The record loader's device answers every
	// request with 9000, and the lock module's device answers with HL-1 and 9000.
	BlockRoad blocks(BlockRoad::Kind::Hid);
	cosapi::sim::HidKeyUsbEndpoint blockUsb(blocks.hid);
	cosapi::sim::HidKeySim records;
	records.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
	cosapi::sim::HidKeyUsbEndpoint recordUsb(records);
	cosapi::sim::HidKeySim lock;
	lock.setHandler([](const Bytes &) { return cat(textBytes("HL-1"), { 0x90, 0x00 }); });
	cosapi::sim::HidKeyUsbEndpoint lockUsb(lock);
	cosapi::sim::UsbTestbed bed;
	ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
	bed.addDevice(UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, 0x0F00, 5), &blockUsb);
	bed.addDevice(UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, 0x0F60, 6), &recordUsb);
	bed.addDevice(UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, 0x0F61, 7), &lockUsb);

	_COSAPIContext *blockLoader = connect(231, usbPath(5));
	ASSERT_NE(blockLoader, nullptr);
	const Bytes image = syntheticImage(5000, 231);
	ASSERT_EQ(COSAPI_FPModule_UpdateCOS(blockLoader, nullptr, image.data(), image.size(),
					    nullptr, nullptr),
		  COS_OK);
	EXPECT_EQ(blocks.model.image(), image);
	EXPECT_TRUE(blocks.model.finished());
	EXPECT_EQ(COSAPI_DisConnect(blockLoader, nullptr), COS_OK);

	_COSAPIContext *recordLoader = connect(184, usbPath(6));
	ASSERT_NE(recordLoader, nullptr);
	// One record of 4 + 1 + 2 + 4 = 11 bytes, which the record loader sends unchanged as one
	// request.
	const Bytes record = hex("84D60000 00 0400 01020304");
	ASSERT_EQ(COSAPI_FPModule_UpdateCOS(recordLoader, nullptr, record.data(), record.size(),
					    nullptr, nullptr),
		  COS_OK);
	EXPECT_EQ(records.requests(), (std::vector<Bytes>{ record }));
	EXPECT_EQ(COSAPI_DisConnect(recordLoader, nullptr), COS_OK);

	_COSAPIContext *module = connect(183, usbPath(7));
	ASSERT_NE(module, nullptr);
	_COSAPI_DevInfo info;
	ASSERT_EQ(COSAPI_GetDeviceInfo(module, nullptr, COSAPI_DEVINFO_FIRMWAREVERSION, &info),
		  COS_OK);
	// The version is the reply without its 9000 status word.
	EXPECT_STREQ(info.firmwareVersion, "HL-1");
	EXPECT_EQ(COSAPI_DisConnect(module, nullptr), COS_OK);
}

} /* namespace */
