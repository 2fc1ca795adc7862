/* Every catalogue row of the match-on-chip variants on the vendor-class USB
 * transport connects through COSAPI_Connect to an emulated module of its
 * device kind, and its bundle holds its Core's classes with the row's
 * arguments: the adapter's write sleep, the wait for an interrupt before
 * each reply, and the LED actions. */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "FingerprintAPI/MOCRoad.h"
#include "FingerprintAPI/variants/VariantShapes.h"
#include "FingerprintAPI/ModuleBeds.h"
#include "FingerprintAPI/UsbRowBed.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using namespace devapitest;
using namespace moctest;
using namespace varianttest;

// One catalogue row: the device kind to connect as, and the bundle it must build. It also holds a
// vendor and product of that kind for the emulated device, and what connect must show: a 10 ms
// write sleep or none, an interrupt wait, and LED actions.
struct Row {
	_COSAPI_COSTYPE costype;
	const Shape &shape;
	uint16_t vendor; /* a (vendor, product) of the row's device kind */
	uint16_t product;
	uint64_t writeSleepMs;
	bool waitInterrupt;
	bool led;
	// Null for rows whose bundle must have no TXNA template API, which expectTXNA then checks.
	const std::type_info *txna = nullptr;
};

constexpr uint16_t m = COSAPI_USB_VID_MAKER;
constexpr uint16_t a = COSAPI_USB_VID_VENDOR_A;

// Several rows share one vendor and product; for example, the maker's 0x1055 serves 194, 225, 232,
// 226 and 209. Each row finds its device in the address map by that pair.
const std::vector<Row> kRows = {
	{ 194, kWBFMOCData, m, 0x1055, 10, false, false },
	{ 198, kWBFMOCData, m, 0x8050, 10, false, false },
	{ 202, kWBFMOCData, a, 0x2636, 10, false, false },
	{ 225, kWBFMOCData, m, 0x1055, 10, true, false },
	{ 232, kWBFMOCData, m, 0x1055, 10, false, true },
	{ 205, kWBFMOCSecure, m, 0x8050, 10, false, false },
	{ 206, kWBFMOCSecure, a, 0x2636, 10, false, false },
	{ 226, kWBFMOCSecure, m, 0x1055, 10, false, false },
	{ 209, kWBFMOCDataAdv, m, 0x1055, 10, false, false },
	{ 215, kWBFMOCAdv, m, 0x100D, 0, false, false },
	{ 132, kWBFTXNAMOC, m, 0x1008, 0, false, false, &typeid(TXNAAPI_WBFMOH160FPModule) },
	{ 165, kWBFTXNAMOC, m, 0x1013, 0, false, false, &typeid(TXNAAPI_WBFMOH160FPModule) },
};

using rowbed::sleptExactly;
using rowbed::usbPath;

TEST(VariantRows, VendorClassUsbRowsConnect)
{
	fpbeds::UsbModuleBed module;
	FpModuleSim &sim = module.sim;
	cosapi::test::FakeClock &clock = module.clock;
	{
		cosapi::sim::UsbTestbed bed;
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		// Every row's device is added before any connect, and the map from vendor and product to
		// address gives each row its path.
		rowbed::Addresses addresses = rowbed::addDevices(
			bed, kRows, rowbed::vendorClassDevice, module.endpoint);
		for (const Row &row : kRows) {
			SCOPED_TRACE(testing::Message() << "device type " << row.costype);
			const auto path = usbPath(addresses[{ row.vendor, row.product }]);
			// The sleep and transfer counts are taken before connect, so only what this connect
			// did is judged.
			const size_t sleepsBefore = clock.sleeps().size();
			const size_t transfersBefore = sim.transfers().size();
			const _COSAPI_ENUM_ELEMENT e = element(row.costype, path);
			_COSAPIContext *connection = nullptr;
			ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), kOK);
			expectShape(connection, row.shape);
			expectTXNA(connection, row.txna);

			/* The device API talked to the module at connect. */
			EXPECT_EQ(sleptExactly(clock, sleepsBefore, 10), row.writeSleepMs == 10);
			bool interrupt = false;
			const auto transfers = sim.transfers();
			// Any transfer of mode 4 since this connect began counts as the interrupt wait, which
			// must appear exactly for rows with waitInterrupt set.
			for (size_t i = transfersBefore; i < transfers.size(); ++i)
				interrupt = interrupt || transfers[i].mode == 4;
			EXPECT_EQ(interrupt, row.waitInterrupt);
			// Only the data bundles offer ledActions. For any other bundle the cast gives null,
			// and the LED column goes unchecked.
			const auto *data =
				dynamic_cast<const FPAPI_MOCDataModule *>(connection->instance->fpAPI());
			if (data) {
				EXPECT_EQ(data->ledActions(), row.led);
			}
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), kOK);
		}
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST(VariantRows, HidTXNARowConnects)
{
	fpbeds::HidModuleBed module;
	cosapi::sim::HidKeySim &hid = module.hid;
	{
		cosapi::sim::UsbTestbed bed;
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		// A HID-class device at address 5, which usbPath(5) then names for device kind 136.
		bed.addDevice(cosapi::sim::UsbDeviceDesc::hidClass(m, 0x0F23, 5), &module.endpoint);
		const _COSAPI_ENUM_ELEMENT e = element(136, usbPath(5));
		_COSAPIContext *connection = nullptr;
		ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), kOK);
		expectShape(connection, kHIDTXNAMOC);
		expectTXNA(connection, &typeid(TXNAAPI_HIDMOCFPModule));
		EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), kOK);
	}
	// Checked after the testbed is gone, so everything up to its teardown is counted.
	EXPECT_EQ(hid.violations(), 0u);
}

} /* namespace */
