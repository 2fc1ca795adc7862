/* Enumeration of vendor-class USB devices on the emulated bus. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/usb/UsbTransportTestSupport.h"
#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "sim/usb/UsbTestbed.h"
#include "support/TempDir.h"

namespace {

using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbInterfaceDesc;
using cosapi::sim::UsbTestbed;
using cosapi::sim::kUsbBulk;
using cosapi::sim::kUsbInterrupt;

constexpr uint16_t kMaker = COSAPI_USB_VID_MAKER;

using usbtest::bytes;

class UsbEnum : public usbtest::UsbBusFixture
{
};

TEST_F(UsbEnum, NoDevice)
{
	usbtest::expectNoDevice(USBWBF_EnumDevice_Ex);
}

// Only the two devices with product 0x0201 are listed; the 0x1030 device belongs to another kind.
TEST_F(UsbEnum, TwoDevicesGiveTwoPathsAndAnEmptyOne)
{
	bed->addDevice(UsbDeviceDesc::vendorClass(kMaker, 0x0201, 5));
	bed->addDevice(UsbDeviceDesc::vendorClass(kMaker, 0x0201, 6));
	/* Not of this kind. */
	bed->addDevice(UsbDeviceDesc::vendorClass(kMaker, 0x1030, 7));

	// Each path is bus:address:interface in hex, 12 characters plus a NUL, which is 13 bytes. Two
	// paths make 26, and the closing empty entry brings the total to 27.
	const std::string expected("0001:0005:00\0" "0001:0006:00\0" "\0", 27);
	char buffer[64];
	size_t length = sizeof(buffer);
	size_t count = 0;
	ASSERT_EQ(USBWBF_EnumDevice_Ex(nullptr, buffer, &length, &count), DEVIO_OK);
	EXPECT_EQ(count, 2u);
	ASSERT_EQ(length, 27u);
	EXPECT_EQ(bytes(buffer, length), expected);
}

TEST_F(UsbEnum, ShortAndMissingBuffers)
{
	bed->addDevice(UsbDeviceDesc::vendorClass(kMaker, 0x0201, 5));
	bed->addDevice(UsbDeviceDesc::vendorClass(kMaker, 0x0201, 6));

	char buffer[27];
	// The buffer is exactly the 27 bytes the two paths need, so the helper can check boundary
	// sizes against both the outer and the inner enumerator.
	usbtest::expectShortAndMissingBuffers(USBWBF_EnumDevice_Ex, USBWBF_Inner_EnumDevice_Ex, kMaker,
					      0x0201, buffer);
}

// The HID-only device must not be listed at all. The mixed device is listed under interface 1, its
// first vendor-class interface, not 2. The last device is listed under interface 3 because its
// alternate setting 1 is vendor class.
TEST_F(UsbEnum, OnlyTheFirstVendorClassInterfaceIsListed)
{
	/* The kind's pair, but a HID interface only. */
	UsbDeviceDesc hid;
	hid.vendorId = kMaker;
	hid.productId = 0x0201;
	hid.address = 5;
	hid.interfaces = { { 0, 0, 0x03, { { 0x81, kUsbInterrupt, 64 } } } };
	bed->addDevice(hid);

	/* HID on 0, vendor class on 1 and 2. */
	UsbDeviceDesc mixed = hid;
	mixed.address = 6;
	mixed.interfaces.push_back({ 1, 0, 0xFF, { { 0x82, kUsbBulk, 512 }, { 0x03, kUsbBulk, 512 } } });
	mixed.interfaces.push_back({ 2, 0, 0xFF, { { 0x84, kUsbBulk, 512 }, { 0x05, kUsbBulk, 512 } } });
	bed->addDevice(mixed);

	/* Vendor class only in the second alternate setting of interface 3. */
	UsbDeviceDesc alternate = hid;
	alternate.address = 7;
	alternate.interfaces = { { 3, 0, 0x08, {} },
				 { 3, 1, 0xFF, { { 0x81, kUsbBulk, 512 }, { 0x02, kUsbBulk, 512 } } } };
	bed->addDevice(alternate);

	char buffer[64];
	size_t length = sizeof(buffer);
	size_t count = 0;
	ASSERT_EQ(USBWBF_EnumDevice_Ex(nullptr, buffer, &length, &count), DEVIO_OK);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(bytes(buffer, length), std::string("0001:0006:01\0" "0001:0007:03\0" "\0", 27));
}

TEST_F(UsbEnum, BusAndAddressAreHexBytes)
{
	UsbDeviceDesc spec = UsbDeviceDesc::vendorClass(kMaker, 0x0201, 0x7A);
	spec.bus = 0x1C;
	spec.interfaces[0].number = 0x0B;
	bed->addDevice(spec);
	char buffer[32];
	size_t length = sizeof(buffer);
	size_t count = 0;
	ASSERT_EQ(USBWBF_EnumDevice_Ex(nullptr, buffer, &length, &count), DEVIO_OK);
	// Fields are lowercase hex padded to 4, 4 and 2 digits, so bus 0x1C, address 0x7A and
	// interface 0x0B give "001c:007a:0b". That is 12 characters plus the path's NUL and the
	// closing NUL, 14 bytes in all.
	EXPECT_EQ(bytes(buffer, length), std::string("001c:007a:0b\0\0", 14));
}

/* Every (vendor, product) pair of the vendor-class kinds, written out from
 * the kind table. */
struct Pair {
	uint32_t code;
	uint16_t vendorId;
	uint16_t productId;
};

// The list holds 64 written-out pairs plus two ranges of 16 product ids, 96 in all. Some kinds own
// several pairs, and kind 95 uses a different vendor id.
std::vector<Pair> allPairs()
{
	const uint16_t m = kMaker;
	std::vector<Pair> pairs = {
		{ 30, m, 0x0201 },  { 47, m, 0x0F08 },  { 47, m, 0x0F3A },  { 47, m, 0x0F3B },
		{ 47, m, 0x0F3C },  { 47, m, 0x0F3D },  { 47, m, 0x0F3E },  { 47, m, 0x0F3F },
		{ 48, m, 0x0F09 },  { 54, m, 0x0F0B },  { 55, m, 0x0F0D },  { 58, m, 0x0F0F },
		{ 64, m, 0x0F11 },  { 65, m, 0x0F12 },  { 66, m, 0x0F13 },  { 67, m, 0x0F14 },
		{ 68, m, 0x1000 },  { 69, m, 0x1010 },  { 70, m, 0x1001 },  { 71, m, 0x1002 },
		{ 72, m, 0x1011 },  { 73, m, 0x1003 },  { 74, m, 0x1004 },  { 75, m, 0x1006 },
		{ 76, m, 0x0105 },  { 77, m, 0x1012 },  { 78, m, 0x0F15 },  { 79, m, 0x1020 },
		{ 82, m, 0x1021 },  { 84, m, 0x1005 },  { 85, m, 0x1007 },  { 86, m, 0x1009 },
		{ 87, m, 0x100A },  { 89, m, 0x1008 },  { 89, m, 0x105B },  { 92, m, 0x1014 },
		{ 93, m, 0x0F16 },  { 94, m, 0x1030 },  { 95, 0x1C7A, 0x1000 }, { 95, 0x1C7A, 0x1002 },
		{ 97, m, 0x1052 },  { 98, m, 0x1024 },  { 99, m, 0x0F17 },  { 100, m, 0x1051 },
		{ 101, m, 0x1053 }, { 104, m, 0x1013 }, { 105, m, 0x100B }, { 105, m, 0x100F },
		{ 106, m, 0x1055 }, { 106, m, 0x1056 }, { 106, m, 0x105A }, { 106, m, 0x8001 },
		{ 106, m, 0x0F73 }, { 109, m, 0x1058 }, { 110, m, 0x1023 }, { 113, m, 0x1059 },
		{ 113, m, 0x100E }, { 115, m, 0x100D }, { 117, COSAPI_USB_VID_VENDOR_A, 0x2636 },
		{ 117, m, 0x0F72 }, { 118, m, 0x9999 }, { 120, COSAPI_USB_VID_VENDOR_B, 0x6500 },
		{ 121, m, 0x0F19 }, { 124, m, 0x1090 },
	};
	for (uint16_t pid = 0x8020; pid <= 0x802F; ++pid)
		pairs.push_back({ 106, m, pid });
	for (uint16_t pid = 0x8050; pid <= 0x805F; ++pid)
		pairs.push_back({ 116, m, pid });
	return pairs;
}

TEST_F(UsbEnum, EveryKindFindsExactlyItsPairsThroughTheDispatcher)
{
	// The dispatcher runs with its root set to a directory whose sys/class/tty is empty. The count
	// then covers the USB devices alone.
	cosapi::test::TempDir emptyRoot;
	emptyRoot.makeDir("sys/class/tty");
	cosapi::test::ScopedRootDir root(emptyRoot.path());
	const std::vector<Pair> pairs = allPairs();
	ASSERT_EQ(pairs.size(), 96u);
	std::map<uint32_t, std::set<std::string>> expected;
	// Addresses run from 1 to 96, one per pair. For example, address 10 gives the expected path
	// "0001:000a:00".
	uint8_t address = 1;
	for (const Pair &pair : pairs) {
		bed->addDevice(UsbDeviceDesc::vendorClass(pair.vendorId, pair.productId, address));
		char path[16];
		std::snprintf(path, sizeof(path), "0001:%04x:00", address);
		expected[pair.code].insert(path);
		address++;
	}
	/* Near misses: a known product id under a foreign vendor id, and the
	 * boot ROM's vendor id with a module's product id. */
	bed->addDevice(UsbDeviceDesc::vendorClass(0x0001, 0x0201, 120));
	// Neither near miss may appear: the count must stay at the 96 real pairs.
	bed->addDevice(UsbDeviceDesc::vendorClass(0x1C7A, 0x1030, 121));

	// 128 records leave room beyond the 98 devices on the bus, so the buffer size never limits the
	// result.
	std::vector<DevEnumRecord> records(128);
	size_t count = records.size();
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records.data(), &count), DEVIO_OK);
	ASSERT_EQ(count, pairs.size());

	/* Records come kind by kind, in registry order. */
	const uint32_t registryOrder[] = { 30,  47,  48,  54,  55,  58,  64,  65,  66,  67,
					   68,  69,  70,  71,  72,  73,  74,  75,  76,  77,
					   78,  79,  82,  84,  85,  86,  87,  89,  92,  93,
					   94,  95,  97,  98,  99,  100, 101, 104, 105, 106,
					   109, 110, 113, 115, 116, 117, 118, 120, 121, 124 };
	// Each kind's records must form one run at its place in the order, though order within a run
	// is not checked. Reaching index == count proves no record sits outside the order.
	size_t index = 0;
	for (uint32_t code : registryOrder) {
		std::set<std::string> found;
		while (index < count && records[index].devType == code)
			found.insert(records[index++].path);
		EXPECT_EQ(found, expected[code]) << "kind " << code;
	}
	EXPECT_EQ(index, count) << "records out of registry order";
}

// Codes 0 and -1 to -12 have set results. For example, access denied (-3) gives a permission
// error, busy (-6) gives device busy and no memory (-11) gives host memory, while -8 gives
// unknown. Every other code must also give unknown, including positive codes and the two int
// extremes.
TEST(UsbResults, LibusbResultTable)
{
	const std::map<int, DeviceIoRet> named = {
		{ 0, DEVIO_OK },
		{ -1, DEVIO_COMMUNICATE_FAIL },
		{ -2, DEVIO_ARGUMENTBAD },
		{ -3, DEVIO_PERMISSION_INVALID },
		{ -4, DEVIO_COMMUNICATE_FAIL },
		{ -5, DEVIO_COMMUNICATE_FAIL },
		{ -6, DEVIO_DEV_BUSY },
		{ -7, DEVIO_TIMEOUT },
		{ -8, DEVIO_UNKOWN },
		{ -9, DEVIO_COMMUNICATE_FAIL },
		{ -10, DEVIO_COMMUNICATE_FAIL },
		{ -11, DEVIO_HOST_MEMORY },
		{ -12, DEVIO_CALL_NOT_SUPPORTED },
	};
	// The sweep runs from 5 down to -120, so positive codes and many unnamed negative ones are
	// checked as well.
	for (int code = 5; code >= -120; --code) {
		auto it = named.find(code);
		const DeviceIoRet expected = it == named.end() ? DEVIO_UNKOWN : it->second;
		EXPECT_EQ(USBWBF_Inner_Ret_Libusb2DeviceIo(code), expected) << code;
	}
	EXPECT_EQ(USBWBF_Inner_Ret_Libusb2DeviceIo(INT32_MIN), DEVIO_UNKOWN);
	EXPECT_EQ(USBWBF_Inner_Ret_Libusb2DeviceIo(INT32_MAX), DEVIO_UNKOWN);
}

} /* namespace */
