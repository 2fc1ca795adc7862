/* Enumeration of CCID readers through the real libusb, against readers
 * emulated under umockdev: paths with the interface string, one path per
 * CCID interface, the kinds' (vendor, product) pairs and the output rules. */
#include <gtest/gtest.h>

#include <libusb.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COSAPI/DeviceIo/CCID.h"
#include "COSAPI/DeviceIo/CCIDWire.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "CcidTestSupport.h"
#include "sim/ccid/CcidReaderSim.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using cosapi::sim::CcidReaderSim;
using cosapi::sim::EmulatedUsbDevice;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbInterfaceDesc;
using cosapi::sim::UsbTestbed;
using cosapi::sim::kUsbBulk;
using cosapi::sim::kUsbInterrupt;

constexpr uint16_t kVendorP = COSAPI_USB_VID_CCID_VENDOR_P;
constexpr uint16_t kVendorQ = COSAPI_USB_VID_CCID_VENDOR_Q;

/* The paths of one enumeration, split at the NULs. */
struct Listing {
	// When the call fails, only this is set; paths, raw and count stay as they were.
	DeviceIoRet result = 0;
	std::vector<std::string> paths;
	// Goes in as the buffer's capacity and comes out as the bytes written, the final NUL included.
	size_t length = 0;
	size_t count = 0;
	// All length bytes as written, NULs included, so whole outputs can be compared exactly.
	std::string raw;
};

using Enumerator = DeviceIoRet (*)(void *, char *, size_t *, size_t *);

// Calls the enumerator once with a null context and a buffer filled with '#', so any byte it
// leaves unwritten shows. It then splits the first length bytes at their NULs and stops at the
// empty string that ends the list. For "A\0B\0\0" with length 5, "A" is read at 0, "B" at 2, and
// the empty string at 4 ends it.
Listing list(Enumerator enumerate, size_t capacity = 4096)
{
	Listing out;
	std::vector<char> buffer(capacity, '#');
	out.length = capacity;
	out.result = enumerate(nullptr, buffer.data(), &out.length, &out.count);
	if (out.result != DEVIO_OK)
		return out;
	out.raw.assign(buffer.data(), out.length);
	for (size_t at = 0; at < out.length;) {
		const std::string path(buffer.data() + at);
		if (path.empty())
			break;
		out.paths.push_back(path);
		// Skip the path and the NUL after it.
		at += path.size() + 1;
	}
	return out;
}

// Each test gets a fresh testbed. sims is declared before bed, so the simulators are destroyed
// after the testbed that was given pointers to them.
class CcidEnum : public ::testing::Test
{
protected:
	void SetUp() override
	{
		bed = std::make_unique<UsbTestbed>();
		// A fatal assertion in SetUp skips the test body, so nothing runs without umockdev's
		// redirection.
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
	}
	void TearDown() override { bed.reset(); }

	// With openable false, no simulator is attached. The device is still enumerated, but its
	// interface string cannot be read, as the "Card Reader" case shows.
	EmulatedUsbDevice &add(const UsbDeviceDesc &spec, bool openable = true)
	{
		sims.push_back(std::make_unique<CcidReaderSim>());
		return bed->addDevice(spec, openable ? sims.back().get() : nullptr);
	}

	std::vector<std::unique_ptr<CcidReaderSim>> sims;
	std::unique_ptr<UsbTestbed> bed;
};

TEST_F(CcidEnum, NoReaderGivesAnEmptyList)
{
	// With no device, even the list's closing NUL is not counted: the length is 0, not 1.
	const Listing none = list(CCID_EnumDevice_Ex);
	EXPECT_EQ(none.result, DEVIO_OK);
	EXPECT_EQ(none.count, 0u);
	EXPECT_EQ(none.length, 0u);
}

TEST_F(CcidEnum, PathEndsWithTheInterfaceString)
{
	// The path is "0001", the address as four hex digits, the interface number as two, and then
	// the interface string.
	EmulatedUsbDevice &dev = add(UsbDeviceDesc::ccidReader(kVendorP, 0x0010, 5, "Reader A"));
	const Listing one = list(CCID_EnumDevice_Ex);
	ASSERT_EQ(one.result, DEVIO_OK);
	EXPECT_EQ(one.count, 1u);
	/* The path, its NUL and the NUL that ends the list. */
	EXPECT_EQ(one.raw, std::string("0001:0005:00:Reader A\0\0", 23));
	// 21 characters of path plus two NULs: 23.
	EXPECT_EQ(one.length, 23u);
	EXPECT_GE(dev.controls(), 2u) << "language ids, then the string";
	EXPECT_EQ(dev.openClients(), 0u) << "opened only briefly";
}

TEST_F(CcidEnum, InterfaceStringsAsTheReaderGivesThem)
{
	struct Case {
		uint8_t address;
		std::string name; /* empty: no string */
		bool openable;
		std::string expected;
	};
	// All cases share one pair that CCID_EnumDevice_Ex lists. The index comparison below relies on
	// paths coming back in the order the devices were added, at addresses 5 to 9.
	const Case cases[] = {
		{ 5, "", true, "0001:0005:00:" },
		{ 6, "Card Reader", false, "0001:0006:00:" },         /* cannot be opened */
		{ 7, std::string("Ab\0cd", 5), true, "0001:0007:00:Ab" }, /* NUL ends it */
		{ 8, "Lecteur \xE9", true, "0001:0008:00:Lecteur ?" },  /* not ASCII */
		{ 9, std::string(126, 'n'), true, "0001:0009:00:" + std::string(126, 'n') },
	};
	for (const Case &c : cases)
		add(UsbDeviceDesc::ccidReader(0x04E6, 0x5720, c.address, c.name), c.openable);
	const Listing all = list(CCID_EnumDevice_Ex);
	ASSERT_EQ(all.result, DEVIO_OK);
	// Asserted before indexing cases, so a short list cannot read past it.
	ASSERT_EQ(all.paths.size(), sizeof(cases) / sizeof(cases[0]));
	EXPECT_EQ(all.count, all.paths.size());
	for (size_t i = 0; i < all.paths.size(); ++i)
		EXPECT_EQ(all.paths[i], cases[i].expected);
}

TEST_F(CcidEnum, EveryCcidInterfaceIsAReader)
{
	// The last field of an interface selects one of the strings: 1 gives "Contact" and 2 gives
	// "Contactless", as the expected paths show.
	UsbDeviceDesc dual;
	dual.vendorId = kVendorQ;
	dual.productId = 0x020B;
	dual.address = 9;
	dual.strings = { "Contact", "Contactless" };
	dual.interfaces.push_back({ 0, 0, 0x0B,
				    { { 0x81, kUsbBulk, 64 }, { 0x02, kUsbBulk, 64 },
				      { 0x83, kUsbInterrupt, 8 } },
				    1 });
	/* A vendor-class interface between them is not a reader. */
	dual.interfaces.push_back({ 1, 0, 0xFF, { { 0x84, kUsbBulk, 64 }, { 0x05, kUsbBulk, 64 } } });
	/* The CCID class on the second alternate setting counts. */
	dual.interfaces.push_back({ 2, 0, 0x08, { { 0x86, kUsbBulk, 64 }, { 0x07, kUsbBulk, 64 } } });
	// The path carries the interface number, 02, and not the alternate setting.
	dual.interfaces.push_back({ 2, 1, 0x0B,
				    { { 0x86, kUsbBulk, 64 }, { 0x07, kUsbBulk, 64 },
				      { 0x88, kUsbInterrupt, 8 } },
				    2 });
	add(dual);
	const Listing both = list(CCID_EnumDevice_Ex);
	ASSERT_EQ(both.result, DEVIO_OK);
	EXPECT_EQ(both.count, 2u);
	EXPECT_EQ(both.paths,
		  (std::vector<std::string>{ "0001:0009:00:Contact", "0001:0009:02:Contactless" }));
}

TEST_F(CcidEnum, EachKindListsItsOwnPairs)
{
	// common marks pairs that CCID_EnumDevice_Ex lists, loader marks pairs that
	// CCID_EnumDevice_THMLoader_Ex lists; the near misses are listed by neither.
	struct Case {
		uint16_t vendor;
		uint16_t product;
		bool common;
		bool loader;
	};
	const Case cases[] = {
		{ kVendorP, 0x0010, true, false },
		{ 0x04E6, 0x5720, true, false },
		{ kVendorQ, 0x020B, true, false },
		{ 0x0925, 0x9026, false, true },
		{ 0x0925, 0x9027, false, true },
		/* Near misses. */
		{ kVendorP, 0x020B, false, false },
		{ kVendorQ, 0x0010, false, false },
		{ 0x04E6, 0x9026, false, false },
		{ 0x0925, 0x5720, false, false },
	};
	// Addresses are printed in lowercase hex, so address 10 gives "0001:000a:00:R".
	uint8_t address = 10;
	std::vector<std::string> common, loader;
	for (const Case &c : cases) {
		add(UsbDeviceDesc::ccidReader(c.vendor, c.product, address, "R"));
		char path[32];
		std::snprintf(path, sizeof(path), "0001:%04x:00:R", address);
		if (c.common)
			common.push_back(path);
		if (c.loader)
			loader.push_back(path);
		address++;
	}
	/* A listed pair without a CCID interface is not a reader. */
	add(UsbDeviceDesc::vendorClass(kVendorP, 0x0010, 40));

	// Each enumerator returns only its own pairs, in the order they were added; the vendor-class
	// device at address 40 is in neither list.
	const Listing readers = list(CCID_EnumDevice_Ex);
	ASSERT_EQ(readers.result, DEVIO_OK);
	EXPECT_EQ(readers.paths, common);
	const Listing loaders = list(CCID_EnumDevice_THMLoader_Ex);
	ASSERT_EQ(loaders.result, DEVIO_OK);
	EXPECT_EQ(loaders.paths, loader);
}

TEST_F(CcidEnum, OutputRules)
{
	add(UsbDeviceDesc::ccidReader(kVendorP, 0x0010, 5, "One"));
	add(UsbDeviceDesc::ccidReader(kVendorP, 0x0010, 6, "Two"));
	// 16 + 1 + 16 + 2 = 35 bytes.
	const std::string expected("0001:0005:00:One\0" "0001:0006:00:Two\0\0", 35);

	// A null buffer asks only for the size. length comes back as the full 35 and count as 2,
	// whatever length held on the way in.
	size_t length = 1, count = 0;
	EXPECT_EQ(CCID_EnumDevice_Ex(nullptr, nullptr, &length, &count), DEVIO_OK);
	EXPECT_EQ(length, expected.size());
	EXPECT_EQ(count, 2u);

	std::vector<char> buffer(64, '#');
	// One byte short: refused, but the needed length and the count are still returned.
	length = expected.size() - 1;
	count = 0;
	EXPECT_EQ(CCID_EnumDevice_Ex(nullptr, buffer.data(), &length, &count),
		  DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, expected.size());
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(buffer, std::vector<char>(64, '#')) << "nothing written";

	// An exact fit succeeds, and the byte after the output stays untouched.
	length = expected.size();
	ASSERT_EQ(CCID_EnumDevice_Ex(nullptr, buffer.data(), &length, &count), DEVIO_OK);
	EXPECT_EQ(std::string(buffer.data(), length), expected);
	EXPECT_EQ(buffer[length], '#');

	// A null length or count pointer is refused.
	EXPECT_EQ(CCID_EnumDevice_Ex(nullptr, buffer.data(), nullptr, &count), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(CCID_EnumDevice_Ex(nullptr, buffer.data(), &length, nullptr), DEVIO_ARGUMENTBAD);
	// A null first or second id array, with a count of 1, is refused as well.
	const uint16_t ids[] = { 1 };
	EXPECT_EQ(CCID_Inner_EnumDevice_Ex(nullptr, ids, nullptr, 1, nullptr, buffer.data(), &length,
					   &count),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(CCID_Inner_EnumDevice_Ex(ids, nullptr, nullptr, 1, nullptr, buffer.data(), &length,
					   &count),
		  DEVIO_ARGUMENTBAD);
}

TEST_F(CcidEnum, DispatcherListsBothKinds)
{
	add(UsbDeviceDesc::ccidReader(0x04E6, 0x5720, 5, "Desk Reader"));
	add(UsbDeviceDesc::ccidReader(0x0925, 0x9027, 6, "Loader"));
	size_t count = 0;
	// The first call only counts. The extra four records leave room; count goes in as the capacity
	// and comes out as the number filled.
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, nullptr, &count), DEVIO_OK);
	std::vector<DevEnumRecord> records(count + 4);
	count = records.size();
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records.data(), &count), DEVIO_OK);
	records.resize(count);
	std::vector<std::pair<uint32_t, std::string>> ccid;
	// Type 13 carries the CCID_EnumDevice_Ex pairs and 52 the loader pairs; records of any other
	// type are ignored.
	for (const DevEnumRecord &record : records)
		if (record.devType == 13 || record.devType == 52)
			ccid.emplace_back(record.devType, record.path);
	EXPECT_EQ(ccid, (std::vector<std::pair<uint32_t, std::string>>{
				{ 13, "0001:0005:00:Desk Reader" }, { 52, "0001:0006:00:Loader" } }));
}

/* The fixture's string descriptors and kernel drivers, through plain libusb. */
TEST_F(CcidEnum, FixtureServesStringsAndKernelDrivers)
{
	// This checks the testbed itself, with no CCID code involved.
	UsbDeviceDesc spec = UsbDeviceDesc::ccidReader(0x1234, 0x0001, 5, "Plain libusb");
	spec.interfaces[0].kernelDriver = true;
	EmulatedUsbDevice &dev = add(spec);

	libusb_context *ctx = nullptr;
	ASSERT_EQ(libusb_init(&ctx), 0);
	libusb_device_handle *h = libusb_open_device_with_vid_pid(ctx, 0x1234, 0x0001);
	ASSERT_NE(h, nullptr);
	unsigned char text[64] = {};
	// 12 is the length of "Plain libusb". String index 2 does not exist and stalls, which libusb
	// reports as a pipe error.
	EXPECT_EQ(libusb_get_string_descriptor_ascii(h, 1, text, sizeof(text)), 12);
	EXPECT_STREQ(reinterpret_cast<char *>(text), "Plain libusb");
	EXPECT_EQ(libusb_get_string_descriptor_ascii(h, 2, text, sizeof(text)), LIBUSB_ERROR_PIPE);

	EXPECT_EQ(libusb_kernel_driver_active(h, 0), 1);
	// While the kernel driver is bound, claiming fails with busy; once it is detached, claiming
	// succeeds.
	EXPECT_EQ(libusb_claim_interface(h, 0), LIBUSB_ERROR_BUSY);
	EXPECT_EQ(libusb_detach_kernel_driver(h, 0), 0);
	EXPECT_FALSE(dev.kernelDriverBound(0));
	EXPECT_EQ(libusb_claim_interface(h, 0), 0);
	EXPECT_EQ(libusb_release_interface(h, 0), 0);
	EXPECT_EQ(libusb_attach_kernel_driver(h, 0), 0);
	EXPECT_TRUE(dev.kernelDriverBound(0));
	// Each detach and attach is counted once.
	EXPECT_EQ(dev.detaches(), 1u);
	EXPECT_EQ(dev.attaches(), 1u);
	libusb_close(h);
	libusb_exit(ctx);
}

} /* namespace */
