/* Every vendor-class USB type of the match-on-host group, found by
 * enumeration on an emulated module of its device kind, connected through
 * COSAPI_Connect and run through one operation: the modules with a
 * fingerprint API hand over the sensor image the module holds, the others
 * report the serial number and firmware version the module holds. This
 * executable takes one slice of the group's rows. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AllTypesTable.h"
#include "UsbKindIds.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/FingerprintAPI/MOCRoad.h"
#include "COSAPI/FingerprintAPI/MOHRoad.h"
#include "COSAPI/FingerprintAPI/UsbRowBed.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

#ifndef USBMOH_PART
#define USBMOH_PART 0
#define USBMOH_PARTS 1
#endif

namespace {

using alltypes::TypeGroup;
using alltypes::TypeRow;
using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::UsbDeviceDesc;
using devapitest::Bytes;
using moctest::kOK;

enum class Operation {
	Capture,    /* a sensor image through the fingerprint API */
	DeviceInfo, /* serial number and firmware version: no fingerprint API */
};

/* The operation of each type's Core: the Cores with a fingerprint API
 * (match-on-host, sensor-only, 96, 160 and G3, and the G3 Pure ones)
 * capture; the Pure Cores without one report device information. */
const std::map<int, Operation> kOperations = [] {
	std::map<int, Operation> ops;
	const int capture[] = {
		/* match-on-host */ 25, 54, 55, 64, 67, 83, 90, 105, 138, 166,
		/* sensor-only */ 63, 74, 75, 77, 97, 99, 101, 162,
		/* 160 */ 81, 86, 88, 93, 95, 118, 121, 123, 125, 133, 161, 171, 191, 201, 208,
		/* 96 */ 106, 109, 114, 186, 197,
		/* G3 */ 146, 152, 154, 158, 167, 173, 179, 181,
		/* G3 Pure */ 143, 147, 153, 155, 168, 174, 180,
	};
	const int deviceInfo[] = {
		/* match-on-host Pure */ 108, 139, 164,
		/* sensor-only Pure */ 62, 76, 78, 98, 100,
		/* 160 Pure */ 94, 96, 107, 119, 122, 126, 137, 170, 192, 203,
		/* 96 Pure */ 110, 115, 182, 187, 199,
	};
	for (int t : capture)
		ops[t] = Operation::Capture;
	for (int t : deviceInfo)
		ops[t] = Operation::DeviceInfo;
	return ops;
}();

std::vector<TypeRow> sliceOfGroup()
{
	const std::vector<TypeRow> all = alltypes::rowsOf(TypeGroup::UsbMatchOnHost);
	const size_t from = all.size() * USBMOH_PART / USBMOH_PARTS;
	const size_t to = all.size() * (USBMOH_PART + 1) / USBMOH_PARTS;
	return std::vector<TypeRow>(all.begin() + static_cast<std::ptrdiff_t>(from),
				    all.begin() + static_cast<std::ptrdiff_t>(to));
}

/* What the module reports, made distinct for every type so that an answer
 * of another connection cannot pass. */
FpDeviceModel::Identity identityFor(int costype)
{
	FpDeviceModel::Identity id = devapitest::channelModule();
	std::string serial = "SN-HOSTMODULE-T" + std::to_string(1000 + costype).substr(1) + "-";
	const std::string tail = std::to_string(costype * 7919 + 11);
	serial += std::string(32 - serial.size() - tail.size(), '0') + tail;
	id.serial = Bytes(serial.begin(), serial.end());
	char version[24];
	std::snprintf(version, sizeof(version), "KVMH-%03d V2.%02d", costype, costype % 97);
	id.firmwareVersion = Bytes(version, version + std::strlen(version));
	return id;
}

/* Rows whose type enumeration never offers: the caller names the type
 * with the path enumeration gave for its device kind. */
const std::set<int> kNotOffered = { 76, 78 };

/* One emulated module per device kind of the slice, all served by one
 * module simulator, enumerated once: enumeration scans every device kind
 * and is by far the dearest step. */
struct Bench {
	Bench()
	{
		model.setIdentity(identityFor(0));
		/* Sensor-only modules prove themselves with their SM2 key at connect. */
		model.setSignDigests(true);
		FPModuleDevSettings settings = devapitest::settingsFor(model);
		const Bytes &pub = model.keyPair().publicKey();
		std::copy(pub.begin(), pub.end(), settings.moduleAuthPublicKey.begin());
		FPModuleDevSettings::install(settings);
		bed = std::make_unique<cosapi::sim::UsbTestbed>();
		if (!bed->redirected())
			return;
		for (const TypeRow &row : sliceOfGroup()) {
			const alltypes::KindIds *ids = alltypes::idsOf(row.devType);
			if (!ids || devices.count(row.devType))
				continue;
			const auto address = static_cast<uint8_t>(5 + devices.size());
			devices[row.devType] = { &bed->addDevice(UsbDeviceDesc::vendorClass(
								 ids->vendor, ids->product,
								 address),
							 &endpoint),
						 rowbed::usbPath(address) };
		}
		size_t count = 0;
		enumerated = COSAPI_EnumDevice(nullptr, nullptr, &count);
		elements.resize(count);
		if (enumerated == kOK)
			enumerated = COSAPI_EnumDevice(nullptr, elements.data(), &count);
		elements.resize(enumerated == kOK ? count : 0);
	}
	~Bench()
	{
		bed.reset();
		FPModuleDevSettings::restoreDefaults();
	}

	struct Device {
		cosapi::sim::EmulatedUsbDevice *usb;
		std::string path;
	};

	cosapi::test::FakeClock clock;
	mohtest::HostRoot root;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	mohtest::FpImageModel images{ sim, &model };
	cosapi::sim::FpUsbEndpoint endpoint{ sim };
	cosapi::sim::FpImageSource source{ mohtest::kSeed,
					   cosapi::sim::FpImageSource::Sensor::Wide120x25 };
	std::unique_ptr<cosapi::sim::UsbTestbed> bed;
	std::map<int, Device> devices; /* by device kind */
	COSRet enumerated = COS_UNKOWN;
	std::vector<_COSAPI_ENUM_ELEMENT> elements;
};

class UsbMohRows : public ::testing::TestWithParam<TypeRow>
{
public:
	static void SetUpTestSuite() { bench = new Bench; }
	static void TearDownTestSuite()
	{
		delete bench;
		bench = nullptr;
	}

protected:
	void SetUp() override
	{
		ASSERT_TRUE(bench->bed->redirected()) << "run under umockdev-wrapper";
		ASSERT_EQ(bench->enumerated, kOK);
		errorsBefore = bench->sim.protocolErrors().size();
	}
	void TearDown() override { EXPECT_EQ(bench->sim.protocolErrors().size(), errorsBefore); }

	/* The element a caller connects with: the one enumeration offers for
	 * the type on its device, or for a type never offered, the type with
	 * the path enumeration gave for the device. */
	_COSAPI_ENUM_ELEMENT elementFor(int costype, const std::string &path)
	{
		bool offered = false, pathFound = false;
		for (const _COSAPI_ENUM_ELEMENT &e : bench->elements) {
			if (path == e.path) {
				pathFound = true;
				offered = offered || e.costype == costype;
			}
		}
		EXPECT_TRUE(pathFound) << "device kind not enumerated at " << path;
		EXPECT_EQ(offered, kNotOffered.count(costype) == 0);
		return moctest::element(costype, path);
	}

	void capture(_COSAPIContext *connection, int costype)
	{
		/* A generated finger of the type's own: one per row. */
		const Bytes held = bench->source.impression(static_cast<uint32_t>(costype), 0);
		bench->images.setSensorImage(held);
		size_t length = 0;
		ASSERT_EQ(COSAPI_GetSensorImage(connection, nullptr, 0, nullptr, &length), kOK);
		ASSERT_EQ(length, held.size());
		Bytes got(length);
		ASSERT_EQ(COSAPI_GetSensorImage(connection, nullptr, 0, got.data(), &length), kOK);
		EXPECT_EQ(got, held);
	}

	void deviceInfo(_COSAPIContext *connection, int costype)
	{
		constexpr uint32_t kSerial = 0x8;
		constexpr uint32_t kFirmware = 0x8000;
		_COSAPI_DevInfo info;
		std::memset(&info, 0xA5, sizeof(info));
		ASSERT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, kSerial | kFirmware, &info), kOK);
		const FpDeviceModel::Identity held = identityFor(costype);
		EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32), held.serial);
		EXPECT_EQ(Bytes(info.firmwareVersion,
				info.firmwareVersion + strnlen(info.firmwareVersion,
							       sizeof(info.firmwareVersion))),
			  held.firmwareVersion);
	}

	static Bench *bench;
	size_t errorsBefore = 0;
};

Bench *UsbMohRows::bench = nullptr;

TEST_P(UsbMohRows, ConnectsAndRunsItsOperation)
{
	const TypeRow row = GetParam();
	const auto op = kOperations.find(row.costype);
	const auto device = bench->devices.find(row.devType);
	if (op == kOperations.end() || device == bench->devices.end()) {
		ADD_FAILURE() << "no runner for type " << row.costype << " (device kind "
			      << row.devType << ")";
		return;
	}

	bench->model.setIdentity(identityFor(row.costype));
	const _COSAPI_ENUM_ELEMENT e = elementFor(row.costype, device->second.path);
	_COSAPIContext *connection = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), kOK);
	ASSERT_NE(connection, nullptr);
	if (op->second == Operation::Capture)
		capture(connection, row.costype);
	else
		deviceInfo(connection, row.costype);
	EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), kOK);
	EXPECT_EQ(device->second.usb->openClients(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Group, UsbMohRows, ::testing::ValuesIn(sliceOfGroup()),
			 [](const ::testing::TestParamInfo<TypeRow> &info) {
				 return "type_" + std::to_string(info.param.costype);
			 });

} /* namespace */
