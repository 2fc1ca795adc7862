/* Every catalogue row of the fingerprint modules and their loaders connects
 * through COSAPI_Connect to a simulated device of its device kind, and its
 * bundle holds the adapter and API classes of its Core: here the
 * vendor-class USB and HID rows, on emulated USB devices. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "CatalogueShapes.h"
#include "MOCRoad.h"
#include "ModuleBeds.h"
#include "UsbRowBed.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using namespace devapitest;
using namespace moctest;

// One catalogue row: its device type, the shape its bundle must have, the USB (vendor, product)
// pair the emulated device is added under, and the pause in milliseconds the test expects the
// adapter to take after each write, where 0 means no pause is checked.
struct Row {
	_COSAPI_COSTYPE costype;
	const Shape &shape;
	uint16_t vendor; /* USB rows: a (vendor, product) of the row's device kind */
	uint16_t product;
	uint64_t writeSleepMs;
};

// Short name for the maker's vendor id, which all but two rows use.
constexpr uint16_t m = COSAPI_USB_VID_MAKER;

// Several rows share one (vendor, product) pair, such as 0x1003 for device types 92 and 94. The
// addresses map is keyed by that pair, so such rows look up the same emulated device. The non-zero
// pauses are 10 for 172 and 199, 32 for 187, and 1 for the four loader-2 rows.
const std::vector<Row> kVendorClassRows = {
	{ 56, kWBFMOC, m, 0x0F09, 0 },      { 79, kWBFMOC, m, 0x0F14, 0 },
	{ 80, kWBFMOC, m, 0x1000, 0 },      { 82, kWBFMOC, m, 0x1010, 0 },
	{ 84, kWBFMOC, m, 0x0F13, 0 },      { 85, kWBFMOC, m, 0x1001, 0 },
	{ 87, kWBFMOC, m, 0x1002, 0 },      { 89, kWBFMOC, m, 0x1011, 0 },
	{ 92, kWBFMOC, m, 0x1003, 0 },      { 104, kWBFMOC, m, 0x1012, 0 },
	{ 113, kWBFMOC, m, 0x1021, 0 },     { 117, kWBFMOC, m, 0x1005, 0 },
	{ 120, kWBFMOC, m, 0x1007, 0 },     { 124, kWBFMOC, m, 0x1009, 0 },
	{ 127, kWBFMOC, m, 0x100A, 0 },     { 149, kWBFMOC, m, 0x1024, 0 },
	{ 150, kWBFMOC, m, 0x0F17, 0 },     { 172, kWBFMOC, m, 0x1055, 10 },
	{ 176, kWBFMOC, m, 0x100B, 0 },     { 178, kWBFMOC, m, 0x1058, 0 },
	{ 190, kWBFMOC, m, 0x100D, 0 },     { 223, kWBFMOC, m, 0x1059, 0 },
	{ 230, kWBFMOC, m, 0x1090, 0 },     { 62, kWBFMOSPure, m, 0x0F0B, 0 },
	{ 76, kWBFMOSPure, m, 0x0F12, 0 },  { 78, kWBFMOSPure, m, 0x0F13, 0 },
	{ 98, kWBFMOSPure, m, 0x1004, 0 },  { 100, kWBFMOSPure, m, 0x1006, 0 },
	{ 94, kWBFMOH160Pure, m, 0x1003, 0 }, { 96, kWBFMOH160Pure, m, 0x0F14, 0 },
	{ 107, kWBFMOH160Pure, m, 0x1001, 0 }, { 119, kWBFMOH160Pure, m, 0x1005, 0 },
	{ 122, kWBFMOH160Pure, m, 0x1007, 0 }, { 126, kWBFMOH160Pure, m, 0x1009, 0 },
	{ 137, kWBFMOH160Pure, m, 0x0F11, 0 }, { 170, kWBFMOH160Pure, m, 0x100B, 0 },
	{ 192, kWBFMOH160Pure, m, 0x100D, 0 },
	{ 203, kWBFMOH160Pure, COSAPI_USB_VID_VENDOR_A, 0x2636, 0 },
	{ 103, kLoader, m, 0x0105, 0 },     { 108, kWBFMOHPure, m, 0x1012, 0 },
	{ 139, kWBFMOHPure, m, 0x1014, 0 }, { 164, kWBFMOHPure, m, 0x1013, 0 },
	{ 110, kWBFMOH96Pure, m, 0x1020, 0 }, { 115, kWBFMOH96Pure, m, 0x1021, 0 },
	{ 182, kWBFMOH96Pure, m, 0x1023, 0 }, { 187, kWBFMOH96Pure, m, 0x1059, 32 },
	{ 199, kWBFMOH96Pure, m, 0x8050, 10 }, { 128, kWBFMOCPure, m, 0x100A, 0 },
	{ 148, kWBFMOCPure, m, 0x1024, 0 }, { 151, kWBFMOCPure, m, 0x0F17, 0 },
	{ 185, kLoader2, m, 0x1055, 1 },    { 189, kLoader2, m, 0x1059, 1 },
	{ 200, kLoader2, m, 0x8050, 1 },
	{ 204, kLoader2, COSAPI_USB_VID_VENDOR_A, 0x2636, 1 },
};

// HID rows, added under the HID-class descriptor. Here too a pair can serve two rows, such as
// 0x0F04 for 36 and 45, and 0x0F52 for 112 and 131.
const std::vector<Row> kHidRows = {
	{ 24, kHIDMOC, m, 0x0F01, 0 },  { 36, kHIDMOC, m, 0x0F04, 0 },  { 48, kHIDMOC, m, 0x0F05, 0 },
	{ 51, kHIDMOC, m, 0x0F06, 0 },  { 53, kHIDMOC, m, 0x0F0A, 0 },  { 58, kHIDMOC, m, 0x0F09, 0 },
	{ 61, kHIDMOC, m, 0x0F0C, 0 },  { 66, kHIDMOC, m, 0x0F0E, 0 },  { 71, kHIDMOC, m, 0x0F41, 0 },
	{ 111, kHIDMOC, m, 0x0F51, 0 }, { 112, kHIDMOC, m, 0x0F52, 0 }, { 45, kHIDPure, m, 0x0F04, 0 },
	{ 131, kHIDPure, m, 0x0F52, 0 },
};

using rowbed::sleptExactly;
using rowbed::usbPath;

TEST(CatalogueRows, VendorClassUsbRowsConnect)
{
	// The module bed supplies the simulator, the fake clock and the endpoint that answers every
	// emulated device.
	fpbeds::UsbModuleBed module;
	FpModuleSim &sim = module.sim;
	cosapi::test::FakeClock &clock = module.clock;
	{
		cosapi::sim::UsbTestbed bed;
		// The testbed works only when redirected, and the ASSERT ends the test before any device
		// is added.
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		// Adds one emulated vendor-class device per (vendor, product) pair of the rows, each
		// answered by the module's endpoint, and returns their addresses keyed by that pair.
		rowbed::Addresses addresses = rowbed::addDevices(
			bed, kVendorClassRows, rowbed::vendorClassDevice, module.endpoint);
		for (const Row &row : kVendorClassRows) {
			SCOPED_TRACE(testing::Message() << "device type " << row.costype);
			const auto path = usbPath(addresses[{ row.vendor, row.product }]);
			// The clock's sleep count before this row's connect, so the pause checks below see
			// only the sleeps taken for this row.
			const size_t sleepsBefore = clock.sleeps().size();
			const _COSAPI_ENUM_ELEMENT e = element(row.costype, path);
			_COSAPIContext *connection = nullptr;
			ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), kOK);
			expectShape(connection, row.shape);
			/* The full Cores talk to the module at connect: their adapter's
			 * pause after each write shows on the clock. */
			if (&row.shape == &kWBFMOC) {
				// For the full Core, a 10 ms pause among the sleeps since sleepsBefore must be
				// reported exactly when the row expects 10. Row 172 (0x1055, 10) must show it; row
				// 56 (0x0F09, 0) must not.
				EXPECT_EQ(sleptExactly(clock, sleepsBefore, 10), row.writeSleepMs == 10);
			}
			/* Every module adapter with a pause shows it on the clock once
			 * the device API has talked to the module (the loaders' pause
			 * shows with their own simulator). */
			if (row.writeSleepMs != 0 && &row.shape != &kLoader2) {
				// The supported-info mask narrows the query to whichever of serial number and
				// feature word the device offers. The query makes the device API exchange with the
				// module, so the adapter's pause is taken.
				uint32_t mask = 0;
				connection->instance->devAPI()->getSupportedDevInfo(&mask);
				_COSAPI_DevInfo info;
				EXPECT_EQ(COSAPI_GetDeviceInfo(connection, nullptr,
							       mask & (COSAPI_DEVINFO_SERIALNUMBER |
								       COSAPI_DEVINFO_FEATUREWORD),
							       &info),
					  kOK);
				// For example, row 187 must show a 32 ms pause and row 199 a 10 ms one. Loader-2
				// rows are skipped by the condition above even though their pause is 1.
				EXPECT_TRUE(sleptExactly(clock, sleepsBefore, row.writeSleepMs));
			}
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), kOK);
		}
	}
	// Checked after the testbed scope has closed: over all rows the simulator must have recorded
	// no protocol error.
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST(CatalogueRows, HidRowsConnect)
{
	fpbeds::HidModuleBed module;
	cosapi::sim::HidKeySim &hid = module.hid;
	{
		cosapi::sim::UsbTestbed bed;
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		// Same flow as the vendor-class test, but every device is described as HID class and
		// answered by the HID bed's endpoint.
		rowbed::Addresses addresses = rowbed::addDevices(
			bed, kHidRows, cosapi::sim::UsbDeviceDesc::hidClass, module.endpoint);
		for (const Row &row : kHidRows) {
			SCOPED_TRACE(testing::Message() << "device type " << row.costype);
			const auto path = usbPath(addresses[{ row.vendor, row.product }]);
			const _COSAPI_ENUM_ELEMENT e = element(row.costype, path);
			_COSAPIContext *connection = nullptr;
			ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), kOK);
			expectShape(connection, row.shape);
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), kOK);
		}
	}
	// The HID key simulator must have counted no violations across every row's connect and
	// disconnect.
	EXPECT_EQ(hid.violations(), 0u);
}

} /* namespace */
