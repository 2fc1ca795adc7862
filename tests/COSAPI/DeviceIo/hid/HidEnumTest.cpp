/* Enumeration of HID-class USB devices on the emulated bus: paths, counts,
 * kind filters and short buffers, per kind and through the dispatcher. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/usb/UsbTransportTestSupport.h"
#include "COSAPI/DeviceIo/Hid.h"
#include "HidKindTable.h"
#include "sim/usb/UsbTestbed.h"
#include "support/TempDir.h"

namespace {

using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using cosapi::sim::kUsbBulk;
using cosapi::sim::kUsbInterrupt;
using hidtest::HidKind;
using hidtest::kMaker;

using usbtest::bytes;

std::string pathOf(uint8_t bus, uint8_t address, uint8_t interfaceNumber)
{
	char path[16];
	std::snprintf(path, sizeof(path), "%04x:%04x:%02x", bus, address, interfaceNumber);
	return path;
}

/* The paths of a NUL-separated list of `count` paths. */
std::set<std::string> pathSet(const char *buffer, size_t length, size_t count)
{
	std::set<std::string> paths;
	size_t at = 0;
	for (size_t i = 0; i < count && at < length; ++i) {
		const std::string path(buffer + at);
		paths.insert(path);
		at += path.size() + 1;
	}
	return paths;
}

class HidEnum : public usbtest::UsbBusFixture
{
};

TEST_F(HidEnum, NoDevice)
{
	usbtest::expectNoDevice(Hid_EnumDevice_FPModule_Ex);
}

TEST_F(HidEnum, OnlyTheFirstHidInterfaceOfADeviceIsListed)
{
	/* The kind's pair on a vendor-class interface only: not a HID device. */
	bed->addDevice(UsbDeviceDesc::vendorClass(kMaker, 0x0F01, 4));
	bed->addDevice(UsbDeviceDesc::hidClass(kMaker, 0x0F01, 5));

	/* Vendor class on 0, HID on 1 and 2. */
	UsbDeviceDesc mixed = UsbDeviceDesc::vendorClass(kMaker, 0x0F01, 6);
	mixed.interfaces.push_back(
		{ 1, 0, 0x03, { { 0x83, kUsbInterrupt, 64 }, { 0x04, kUsbInterrupt, 64 } } });
	mixed.interfaces.push_back(
		{ 2, 0, 0x03, { { 0x85, kUsbInterrupt, 64 }, { 0x06, kUsbInterrupt, 64 } } });
	bed->addDevice(mixed);

	/* HID only in the second alternate setting of interface 3. */
	UsbDeviceDesc alternate;
	alternate.vendorId = kMaker;
	alternate.productId = 0x0F01;
	alternate.address = 7;
	alternate.interfaces = { { 3, 0, 0x08, {} },
				 { 3, 1, 0x03, { { 0x81, kUsbInterrupt, 64 }, { 0x02, kUsbInterrupt, 64 } } } };
	bed->addDevice(alternate);

	/* Bus and address are printed as hex bytes. */
	UsbDeviceDesc far = UsbDeviceDesc::hidClass(kMaker, 0x0F01, 0x7A);
	far.bus = 0x1C;
	far.interfaces[0].number = 0x0B;
	bed->addDevice(far);

	/* Another kind's product id. */
	bed->addDevice(UsbDeviceDesc::hidClass(kMaker, 0x0F04, 8));

	char buffer[128];
	size_t length = sizeof(buffer);
	size_t count = 0;
	ASSERT_EQ(Hid_EnumDevice_FPModule_Ex(nullptr, buffer, &length, &count), DEVIO_OK);
	EXPECT_EQ(count, 4u);
	const std::string expected("0001:0005:00\0"
				   "0001:0006:01\0"
				   "0001:0007:03\0"
				   "001c:007a:0b\0"
				   "\0",
				   53);
	EXPECT_EQ(bytes(buffer, length), expected);
}

TEST_F(HidEnum, ShortAndMissingBuffers)
{
	bed->addDevice(UsbDeviceDesc::hidClass(kMaker, 0x0F01, 5));
	bed->addDevice(UsbDeviceDesc::hidClass(kMaker, 0x0F01, 6));
	const std::string list("0001:0005:00\0" "0001:0006:00\0" "\0", 27);
	const uint16_t vid = kMaker;
	const uint16_t pid = 0x0F01;
	char buffer[27];
	usbtest::expectShortAndMissingBuffers(Hid_EnumDevice_FPModule_Ex, Hid_Inner_EnumDevice_Ex, vid,
					      pid, buffer);
	if (HasFatalFailure())
		return;
	size_t count = 0;
	/* The common enumerator with the kind's pair does the same as the kind's. */
	size_t length = sizeof(buffer);
	ASSERT_EQ(Hid_Inner_EnumDevice_Ex(&vid, &pid, nullptr, 1, nullptr, buffer, &length, &count),
		  DEVIO_OK);
	EXPECT_EQ(bytes(buffer, length), list);
}

TEST_F(HidEnum, EveryKindFindsExactlyItsPairs)
{
	const std::vector<HidKind> kinds = hidtest::hidKinds();
	ASSERT_EQ(kinds.size(), 38u);

	/* One HID device per distinct pair. */
	std::map<std::pair<uint16_t, uint16_t>, std::string> deviceOf;
	uint8_t address = 2;
	size_t pairCount = 0;
	for (const HidKind &kind : kinds) {
		pairCount += kind.pairs.size();
		for (const auto &pair : kind.pairs) {
			if (deviceOf.count(pair))
				continue;
			bed->addDevice(UsbDeviceDesc::hidClass(pair.first, pair.second, address));
			deviceOf[pair] = pathOf(1, address, 0);
			address++;
		}
	}
	EXPECT_EQ(pairCount, 78u);
	EXPECT_EQ(deviceOf.size(), 76u) << "two pairs are listed by two kinds each";
	/* Near misses: a maker product under vendor R and the reverse, ids just
	 * outside the ranges, and a listed pair without a HID interface. */
	for (const auto &pair : std::vector<std::pair<uint16_t, uint16_t>>{
		     { hidtest::kVendorR, 0x0F61 }, { kMaker, 0x0820 }, { kMaker, 0x0F30 },
		     { kMaker, 0x0F3A }, { kMaker, 0x0F80 }, { kMaker, 0x0F6F }, { 0x0001, 0x0F01 } })
		bed->addDevice(UsbDeviceDesc::hidClass(pair.first, pair.second, address++));
	bed->addDevice(UsbDeviceDesc::vendorClass(kMaker, 0x0F50, address++));

	std::vector<char> buffer(4096);
	for (const HidKind &kind : kinds) {
		std::set<std::string> expected;
		for (const auto &pair : kind.pairs)
			expected.insert(deviceOf.at(pair));
		size_t length = buffer.size();
		size_t count = 0;
		ASSERT_EQ(kind.enumerate(nullptr, buffer.data(), &length, &count), DEVIO_OK)
			<< kind.name;
		EXPECT_EQ(count, kind.pairs.size()) << kind.name;
		EXPECT_EQ(length, 13 * count + 1) << kind.name;
		EXPECT_EQ(pathSet(buffer.data(), length, count), expected) << kind.name;
	}
}

TEST_F(HidEnum, SharedPairsAreListedOncePerKindThroughTheDispatcher)
{
	cosapi::test::TempDir emptyRoot;
	emptyRoot.makeDir("sys/class/tty");
	cosapi::test::ScopedRootDir root(emptyRoot.path());

	bed->addDevice(UsbDeviceDesc::hidClass(kMaker, 0x0F22, 5)); /* Dravik, KV115Loader */
	bed->addDevice(UsbDeviceDesc::hidClass(kMaker, 0x00D9, 6)); /* Y5, MultiCard_Reader */
	/* MOCH_QZR on both transports: vendor class on 0, HID on 1. */
	UsbDeviceDesc both = UsbDeviceDesc::vendorClass(kMaker, 0x0F09, 7);
	both.interfaces.push_back(
		{ 1, 0, 0x03, { { 0x84, kUsbInterrupt, 64 }, { 0x05, kUsbInterrupt, 64 } } });
	bed->addDevice(both);
	bed->addDevice(UsbDeviceDesc::hidClass(hidtest::kVendorR, 0x0820, 8)); /* RV817 */

	std::vector<DevEnumRecord> records(16);
	size_t count = records.size();
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records.data(), &count), DEVIO_OK);
	const std::vector<std::pair<uint32_t, std::string>> expected = {
		{ 12, "0001:0006:00" }, { 26, "0001:0006:00" }, { 46, "0001:0005:00" },
		{ 48, "0001:0007:00" }, { 49, "0001:0007:01" }, { 90, "0001:0005:00" },
		{ 111, "0001:0008:00" },
	};
	ASSERT_EQ(count, expected.size());
	for (size_t i = 0; i < count; ++i) {
		EXPECT_EQ(records[i].devType, expected[i].first) << i;
		EXPECT_EQ(records[i].path, expected[i].second) << i;
	}
}

TEST(HidResults, LibusbResultTable)
{
	/* Unlike the vendor-class table, a vanished device (-4) and a stalled
	 * endpoint (-9) are not communication failures. */
	const std::map<int, DeviceIoRet> named = {
		{ 0, DEVIO_OK },
		{ -1, DEVIO_COMMUNICATE_FAIL },
		{ -2, DEVIO_ARGUMENTBAD },
		{ -3, DEVIO_PERMISSION_INVALID },
		{ -4, DEVIO_UNKOWN },
		{ -5, DEVIO_COMMUNICATE_FAIL },
		{ -6, DEVIO_DEV_BUSY },
		{ -7, DEVIO_TIMEOUT },
		{ -8, DEVIO_UNKOWN },
		{ -9, DEVIO_UNKOWN },
		{ -10, DEVIO_COMMUNICATE_FAIL },
		{ -11, DEVIO_HOST_MEMORY },
		{ -12, DEVIO_CALL_NOT_SUPPORTED },
	};
	for (int code = 5; code >= -120; --code) {
		auto it = named.find(code);
		const DeviceIoRet expected = it == named.end() ? DEVIO_UNKOWN : it->second;
		EXPECT_EQ(Hid_Inner_Ret_Libusb2DeviceIo(code), expected) << code;
	}
	EXPECT_EQ(Hid_Inner_Ret_Libusb2DeviceIo(INT32_MIN), DEVIO_UNKOWN);
	EXPECT_EQ(Hid_Inner_Ret_Libusb2DeviceIo(INT32_MAX), DEVIO_UNKOWN);
}

} /* namespace */
