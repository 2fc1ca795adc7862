/* Every catalogue row of the match-on-host, sensor-only, firmware-enrolled,
 * G3 and 80-series Cores connects through COSAPI_Connect to a simulated
 * device and holds the classes of its Core (vendor-class rows on emulated
 * USB, serial rows on a pseudo-terminal); the G3 rows hand their sensor set
 * to the fingerprint API. Device types 37 and 129 are left out: their
 * device kinds (35, 88) are no vendor-class USB kinds the testbed serves. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <typeinfo>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOH80FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHG3FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHG3FPModulePure.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH160FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH96FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHG3FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOHG3FPModulePure.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOSFPModule.h"
#include "COSAPI/DeviceAPI/TXNAAPI_WBFMOH160FPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialBIOSFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOH80FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOHFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOHG3FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOSFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOH160FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOH96FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOHFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOHG3FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOSFPModule.h"
#include "MOCRoad.h"
#include "MOHRoad.h"
#include "sim/fpmodule/FpSerialPump.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using namespace devapitest;
using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpModuleSim;
using moctest::kOK;

// Only the device and fingerprint classes vary per row. expectRow picks the adapter and test
// classes from the link, serial or USB, and txna says whether the bundle must hold a TXNA API.
struct Shape {
	const std::type_info &dev;
	const std::type_info &fp;
	bool txna;
};

const Shape kWBFMOH{ typeid(DevAPI_WBFMOHFPModule), typeid(FPAPI_WBFMOHFPModule), false };
const Shape kWBFMOS{ typeid(DevAPI_WBFMOSFPModule), typeid(FPAPI_WBFMOSFPModule), false };
const Shape kWBF160{ typeid(DevAPI_WBFMOH160FPModule), typeid(FPAPI_WBFMOH160FPModule), false };
// Differs from kWBF160 only by txna, and only device type 133 uses it.
const Shape kWBF160TXNA{ typeid(DevAPI_WBFMOH160FPModule), typeid(FPAPI_WBFMOH160FPModule), true };
const Shape kWBF96{ typeid(DevAPI_WBFMOH96FPModule), typeid(FPAPI_WBFMOH96FPModule), false };
const Shape kWBFG3{ typeid(DevAPI_WBFMOHG3FPModule), typeid(FPAPI_WBFMOHG3FPModule), false };
const Shape kWBFG3Pure{ typeid(DevAPI_WBFMOHG3FPModulePure), typeid(FPAPI_WBFMOHG3FPModule), false };
// The three serial match-on-host shapes share one device class and differ only in their
// fingerprint class.
const Shape kSerialMOH{ typeid(DevAPI_SerialMOHFPModule), typeid(FPAPI_SerialMOHFPModule), false };
const Shape kSerialMOS{ typeid(DevAPI_SerialMOHFPModule), typeid(FPAPI_SerialMOSFPModule), false };
const Shape kSerialBIOS{ typeid(DevAPI_SerialMOHFPModule), typeid(FPAPI_SerialBIOSFPModule), false };
const Shape kSerial80{ typeid(DevAPI_SerialMOH80FPModule), typeid(FPAPI_SerialMOH80FPModule), false };
const Shape kSerialG3{ typeid(DevAPI_SerialMOHG3FPModule), typeid(FPAPI_SerialMOHG3FPModule), false };
// The G3 Pure and non-Pure shapes share the G3 fingerprint class and differ in their device class,
// on both links.
const Shape kSerialG3Pure{ typeid(DevAPI_SerialMOHG3FPModulePure), typeid(FPAPI_SerialMOHG3FPModule), false };

// sensorSet is a 1-based index into kSets.
struct Row {
	_COSAPI_COSTYPE costype;
	const Shape &shape;
	int sensorSet; /* 0: no host matcher */
};

// All USB rows connect to the one emulated device added at 0001:0005:00.
const std::vector<Row> kUsbRows = {
	{ 25, kWBFMOH, 0 }, { 54, kWBFMOH, 0 }, { 55, kWBFMOH, 0 },
	{ 64, kWBFMOH, 0 }, { 67, kWBFMOH, 0 }, { 83, kWBFMOH, 0 }, { 90, kWBFMOH, 0 },
	{ 105, kWBFMOH, 0 }, { 138, kWBFMOH, 0 }, { 166, kWBFMOH, 0 },
	{ 63, kWBFMOS, 0 }, { 74, kWBFMOS, 0 }, { 75, kWBFMOS, 0 }, { 77, kWBFMOS, 0 },
	{ 97, kWBFMOS, 0 }, { 99, kWBFMOS, 0 }, { 101, kWBFMOS, 0 }, { 162, kWBFMOS, 0 },
	{ 81, kWBF160, 0 }, { 86, kWBF160, 0 }, { 88, kWBF160, 0 }, { 93, kWBF160, 0 },
	{ 95, kWBF160, 0 }, { 118, kWBF160, 0 }, { 121, kWBF160, 0 }, { 123, kWBF160, 0 },
	{ 125, kWBF160, 0 }, { 161, kWBF160, 0 }, { 171, kWBF160, 0 }, { 191, kWBF160, 0 },
	{ 201, kWBF160, 0 }, { 208, kWBF160, 0 }, { 133, kWBF160TXNA, 0 },
	{ 106, kWBF96, 0 }, { 109, kWBF96, 0 }, { 114, kWBF96, 0 }, { 186, kWBF96, 0 }, { 197, kWBF96, 0 },
	{ 143, kWBFG3Pure, 1 }, { 147, kWBFG3Pure, 2 }, { 153, kWBFG3Pure, 2 }, { 155, kWBFG3Pure, 2 },
	{ 168, kWBFG3Pure, 3 }, { 174, kWBFG3Pure, 2 }, { 180, kWBFG3Pure, 2 },
	{ 146, kWBFG3, 2 }, { 152, kWBFG3, 2 }, { 154, kWBFG3, 2 }, { 158, kWBFG3, 1 },
	{ 167, kWBFG3, 3 }, { 173, kWBFG3, 2 }, { 179, kWBFG3, 2 }, { 181, kWBFG3, 4 },
};

const std::vector<Row> kSerialRows = {
	{ 52, kSerialMOH, 0 }, { 91, kSerialMOS, 0 }, { 102, kSerialBIOS, 0 },
	{ 144, kSerial80, 0 }, { 156, kSerialG3Pure, 1 }, { 157, kSerialG3, 1 },
};

/* Name, type, samples, raw, crop, output and the three switches. */
struct SetValues {
	const char *name;
	uint32_t type;
	uint64_t samples, rawW, rawH, cropW, cropH, outW, outH;
	bool rotate, rescale, crop;
};
// Sets 2 and 3 differ only in enrol samples (16 against 6). Set 4 has a larger raw image and is
// the only one with crop on, cropping 96×112 to 86×107.
const SetValues kSets[] = {
	{ "RE528", 29, 20, 120, 25, 0, 0, 120, 25, false, false, false },
	{ "RO520", 19, 16, 64, 80, 0, 0, 57, 46, true, true, false },
	{ "RO520", 19, 6, 64, 80, 0, 0, 57, 46, true, true, false },
	{ "RO520", 19, 12, 96, 112, 86, 107, 57, 46, true, true, true },
};

// serial selects the expected adapter and test classes: the serial ones for the pseudo-terminal
// rows and the WBF key ones for the USB rows.
void expectRow(_COSAPIContext *connection, const Row &row, bool serial)
{
	ASSERT_NE(connection, nullptr);
	const COSInstance &bundle = *connection->instance;
	ASSERT_NE(bundle.baseAPI(), nullptr);
	EXPECT_EQ(typeid(*bundle.baseAPI()),
		  serial ? typeid(BaseAPIEx_SerialFPModule) : typeid(BaseAPIEx_WBFKey));
	ASSERT_NE(bundle.devAPI(), nullptr);
	EXPECT_EQ(typeid(*bundle.devAPI()), row.shape.dev);
	ASSERT_NE(bundle.fpAPI(), nullptr);
	EXPECT_EQ(typeid(*bundle.fpAPI()), row.shape.fp);
	ASSERT_NE(bundle.testAPI(), nullptr);
	EXPECT_EQ(typeid(*bundle.testAPI()),
		  serial ? typeid(TestAPI_SerialFPModule) : typeid(TestAPI_WBFFPModule));
	EXPECT_EQ(bundle.txnaAPI() != nullptr, row.shape.txna);
	// dynamic_cast yields null when the fingerprint API is not a G3 module. That is only checked
	// when the row names a sensor set.
	const auto *g3 = dynamic_cast<const FPAPI_MOHG3Module *>(bundle.fpAPI());
	if (row.sensorSet) {
		ASSERT_NE(g3, nullptr);
		// For example, row 168 has sensor set 3, so kSets[2] applies: RO520, type 19, 6 samples,
		// raw 64×80, output 57×46.
		const SetValues &want = kSets[row.sensorSet - 1];
		const MOHSensorSet &got = g3->sensorSet();
		EXPECT_EQ(got.dirName, want.name);
		EXPECT_EQ(got.sensorType, want.type);
		EXPECT_EQ(got.enrollSamples, want.samples);
		// Packing width×1000+height checks both dimensions in one assertion, so 64×80 becomes
		// 64080. Pairs stay distinct while heights are under 1000, and every height here is at
		// most 112.
		EXPECT_EQ(got.rawW * 1000 + got.rawH, want.rawW * 1000 + want.rawH);
		EXPECT_EQ(got.cropW * 1000 + got.cropH, want.cropW * 1000 + want.cropH);
		EXPECT_EQ(got.outW * 1000 + got.outH, want.outW * 1000 + want.outH);
		EXPECT_EQ(got.rotate, want.rotate);
		EXPECT_EQ(got.rescale, want.rescale);
		EXPECT_EQ(got.crop, want.crop);
	}
	/* The host-matching rows list the host store; the others ask nothing. */
	size_t count = 0;
	// Listing must succeed for rows with a sensor set and for device type 144, the 80-series row.
	// Every other row must answer COS_NOT_SUPPORTED.
	EXPECT_EQ(COSAPI_GetFPList(connection, nullptr, nullptr, &count),
		  row.sensorSet || row.costype == 144 ? kOK : COS_NOT_SUPPORTED);
}

/* The rows whose adapter pauses after each write, in milliseconds: the
 * pause shows on the clock once the device API has talked to the module. */
void expectWriteSleep(_COSAPIContext *connection, const cosapi::test::FakeClock &clock,
		      size_t sleepsBefore, _COSAPI_COSTYPE costype)
{
	// Maps device type to the expected pause in milliseconds. Rows absent from the map get no
	// pause check.
	const std::map<int, uint64_t> kWriteSleepMs = {
		{ 186, 32 }, { 197, 10 }, { 173, 15 }, { 174, 15 },
	};
	const auto it = kWriteSleepMs.find(costype);
	if (it == kWriteSleepMs.end())
		return;
	_COSAPI_DevInfo info;
	// Asking for the serial number makes the device API exchange with the module, so the adapter's
	// pause after its write is taken.
	EXPECT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, COSAPI_DEVINFO_SERIALNUMBER, &info), kOK);
	const auto sleeps = clock.sleeps();
	// Looks only at sleeps recorded after sleepsBefore, and compares the pause scaled by 1000 (for
	// row 186, 32 × 1000 = 32000). The check asks only whether such a sleep is present; other
	// sleeps may be there too.
	EXPECT_NE(std::find(sleeps.begin() + static_cast<long>(sleepsBefore), sleeps.end(),
			    it->second * 1000),
		  sleeps.end());
}

TEST(HostModuleRows, VendorClassRowsConnect)
{
	cosapi::test::FakeClock clock;
	mohtest::HostRoot root;
	// A single simulator, device model and endpoint serve every row in turn.
	FpModuleSim sim(FpModuleSim::Link::Usb);
	FpDeviceModel model(sim);
	mohtest::FpImageModel images(sim, &model);
	cosapi::sim::FpUsbEndpoint endpoint(sim);
	model.setIdentity(channelModule());
	/* Sensor-only modules prove themselves with their SM2 key at connect. */
	model.setSignDigests(true);
	// The settings come from the model. The module-auth public key is then overwritten with the
	// model's SM2 public key and the settings are installed before any connect.
	FPModuleDevSettings settings = settingsFor(model);
	const Bytes &pub = model.keyPair().publicKey();
	// Copies pub.size() bytes to the start of the settings' key field.
	std::copy(pub.begin(), pub.end(), settings.moduleAuthPublicKey.begin());
	FPModuleDevSettings::install(settings);
	{
		cosapi::sim::UsbTestbed bed;
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		// The one vendor-class device, product 0x1030, that every USB row reaches through the
		// fixed path below.
		bed.addDevice(cosapi::sim::UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, 0x1030, 5),
			      &endpoint);
		for (const Row &row : kUsbRows) {
			SCOPED_TRACE(testing::Message() << "device type " << row.costype);
			const _COSAPI_ENUM_ELEMENT e = moctest::element(row.costype, "0001:0005:00");
			_COSAPIContext *connection = nullptr;
			// EXPECT rather than ASSERT, so a failed connect skips only that row through the
			// continue below, and the remaining rows still run.
			EXPECT_EQ(COSAPI_Connect(&e, nullptr, &connection), kOK);
			if (!connection)
				continue;
			// Taken after connect, unlike the USB catalogue test, so only sleeps from the checks
			// below count toward the pause check.
			const size_t sleepsBefore = clock.sleeps().size();
			expectRow(connection, row, false);
			expectWriteSleep(connection, clock, sleepsBefore, row.costype);
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), kOK);
		}
	}
	// Restored only after the testbed scope has closed, so every connection made with the
	// installed settings has already ended.
	FPModuleDevSettings::restoreDefaults();
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST(HostModuleRows, SerialRowsConnect)
{
	cosapi::sim::LineClock clock;
	mohtest::HostRoot root;
	cosapi::sim::PtyDevice pty;
	FpModuleSim sim(FpModuleSim::Link::Serial);
	FpDeviceModel model(sim);
	mohtest::FpImageModel images(sim, &model);
	model.setIdentity(channelModule());
	FPModuleDevSettings::install(settingsFor(model));
	{
		// The pump serves the simulator over the pseudo-terminal for the scope's lifetime, so it
		// stops before the settings are restored.
		cosapi::sim::FpSerialPump pump(sim, pty, &clock);
		_cosDeviceContext context;
		// Zeroes the whole context before the serial parameters are set, so no other field carries
		// a leftover value.
		std::memset(&context, 0, sizeof(context));
		context.serial = { 115200, 0, 3, 0, 0 };
		for (const Row &row : kSerialRows) {
			SCOPED_TRACE(testing::Message() << "device type " << row.costype);
			const _COSAPI_ENUM_ELEMENT e = moctest::element(row.costype, pty.path());
			_COSAPIContext *connection = nullptr;
			ASSERT_EQ(COSAPI_Connect(&e, &context, &connection), kOK);
			expectRow(connection, row, true);
			EXPECT_EQ(COSAPI_DisConnect(connection, &context), kOK);
		}
	}
	FPModuleDevSettings::restoreDefaults();
}

} /* namespace */
