/* Every disk firmware type connects through COSAPI_Connect to a simulated
 * disk of its device kind, found by the kind's enumerator on a fake sysfs
 * (or, for the loader, on an emulated USB bus), and runs one operation its
 * Core is for; the result is checked against what the simulated disk holds
 * or recorded. Retired types are found and opened, then refused. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AllTypesTable.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/massstorage/BulkOnlyTestBed.h"
#include "COSAPI/DeviceIo/massstorage/ScsiTestBed.h"
#include "COSAPI/Disk/DevAPI_FPDiskLoader.h"
#include "COSAPI/Disk/ModelDiskBed.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/disk/DiskSim.h"
#include "sim/disk/FpDiskLoaderModel.h"
#include "sim/disk/FpDiskModel.h"
#include "sim/disk/LumoDiskModel.h"
#include "sim/disk/SafeDiskModel.h"
#include "sim/fpmodule/FpSimCodec.h"
#include "sim/scsi/BulkOnlyDevice.h"
#include "sim/scsi/ScsiFpModule.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using alltypes::TypeGroup;
using alltypes::TypeRow;
using cosapi::sim::DiskBytes;
using cosapi::sim::FpDiskModel;
using cosapi::sim::LumoDiskModel;
using cosapi::sim::SafeDiskModel;

_COSAPI_ENUM_ELEMENT elementFor(int costype, const std::string &path)
{
	_COSAPI_ENUM_ELEMENT element{};
	element.costype = static_cast<_COSAPI_COSTYPE>(costype);
	std::snprintf(element.path, sizeof(element.path), "%s", path.c_str());
	return element;
}

/* The disk's serial number through the facade, as the disk model keeps it. */
template<typename Model>
void readSerial(int costype, DevEnumDeviceFunc enumerate, typename Model::Kind kind,
		const char *vendor = "KRVN")
{
	disktest::ModelDiskBed<Model> disk(static_cast<_COSAPI_COSTYPE>(costype), enumerate, kind,
					   vendor);
	const std::string serial = "SN-" + std::to_string(costype) + "-DISK";
	disk.model.setSerial(serial);
	ASSERT_EQ(disk.connect(), COS_OK);
	_COSAPI_DevInfo info{};
	ASSERT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, COSAPI_DEVINFO_SERIALNUMBER, &info),
		  COS_OK);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(info.pbSerialNumber)), serial);
	EXPECT_TRUE(disk.disk.protocolErrors().empty());
	EXPECT_EQ(disk.disconnect(), COS_OK);
}

/* The test firmware's one command restarts the disk. */
void restartTestFirmware(int costype)
{
	disktest::ModelDiskBed<FpDiskModel> disk(static_cast<_COSAPI_COSTYPE>(costype),
						 MassStorage_EnumDevice_FPDisk_TestCOS_Ex,
						 FpDiskModel::Kind::Plain);
	std::vector<DiskBytes> restarts;
	disk.disk.onRawWrite({ 0xFC, 0xC1 }, cosapi::sim::DiskCipher::Plain,
			     [&](const DiskBytes &cdb, const DiskBytes &) {
				     restarts.push_back(cdb);
				     return true;
			     });
	ASSERT_EQ(disk.connect(), COS_OK);
	EXPECT_TRUE(restarts.empty());
	ASSERT_EQ(COSAPI_FPModule_ClearCOS(disk.connection, nullptr), COS_OK);
	EXPECT_EQ(restarts.size(), 1u);
	EXPECT_EQ(disk.disconnect(), COS_OK);
}

/* A bare disk of the kind: it answers only what every SCSI disk answers. */
struct BareDisk {
	explicit BareDisk(DevEnumDeviceFunc enumerate) : enumerate_(enumerate)
	{
		cosapi::sim::ScsiSysfsDevice entry;
		entry.device = &scsi;
		bed.tree.add(entry);
	}

	std::string path() const
	{
		const auto found = cosapi::test::ScsiTestBed::enumerate(enumerate_);
		return found.paths.size() == 1 ? found.paths[0] : std::string();
	}

	const DevEnumDeviceFunc enumerate_;
	cosapi::test::FakeClock clock;
	cosapi::test::ScsiTestBed bed;
	cosapi::sim::ScsiDeviceSim scsi{ "KRVN", "Disk" };
};

/* A type without a Core: the device is found and opened, then refused,
 * and nothing stays open. */
void refusedAfterOpening(int costype, DevEnumDeviceFunc enumerate)
{
	BareDisk disk(enumerate);
	const std::string path = disk.path();
	ASSERT_FALSE(path.empty());
	const size_t opensBefore = disk.bed.system.openFlags().size();
	const _COSAPI_ENUM_ELEMENT element = elementFor(costype, path);
	_COSAPIContext *connection = nullptr;
	EXPECT_EQ(COSAPI_Connect(&element, nullptr, &connection), COS_NOT_SUPPORTED);
	EXPECT_EQ(connection, nullptr);
	EXPECT_GT(disk.bed.system.openFlags().size(), opensBefore);
	EXPECT_EQ(disk.bed.system.openDescriptors(), 0u);
}

/* The common mass-storage module: the connection opens and closes; a raw
 * command has no way to the disk. */
void openCommonModule(int costype, DevEnumDeviceFunc enumerate)
{
	BareDisk disk(enumerate);
	const std::string path = disk.path();
	ASSERT_FALSE(path.empty());
	const _COSAPI_ENUM_ELEMENT element = elementFor(costype, path);
	_COSAPIContext *connection = nullptr;
	ASSERT_EQ(COSAPI_Connect(&element, nullptr, &connection), COS_OK);
	EXPECT_EQ(disk.bed.system.openDescriptors(), 1u);
	const size_t before = disk.scsi.commandCount();
	const unsigned char command[] = { 0x01, 0x02 };
	unsigned char reply[16];
	size_t length = sizeof(reply);
	EXPECT_EQ(COSAPI_SendCommand(connection, nullptr, command, sizeof(command), reply, &length),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(disk.scsi.commandCount(), before);
	EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
	EXPECT_EQ(disk.bed.system.openDescriptors(), 0u);
}

/* A Halbo module behind its SCSI disk, with the module simulator's
 * device-command model answering. */
struct HalboDisk {
	HalboDisk()
	{
		cosapi::sim::ScsiSysfsDevice entry;
		entry.vendor = "Krvn    ";
		entry.device = &scsi;
		bed.tree.add(entry);
		module.answerWith(sim);
		auto identity = devapitest::channelModule();
		identity.serial = devapitest::ascii("HALBO-DISK-SERIAL-0000000000-042");
		identity.moduleValue = 0x5A;
		model.setIdentity(identity);
		FPModuleDevSettings::install(devapitest::settingsFor(model));
	}
	~HalboDisk()
	{
		if (connection)
			COSAPI_DisConnect(connection, nullptr);
		FPModuleDevSettings::restoreDefaults();
	}

	COSRet connect(int costype)
	{
		const auto found =
			cosapi::test::ScsiTestBed::enumerate(MassStorage_EnumDevice_HalboM431_Ex);
		if (found.paths.size() != 1)
			return COS_UNKOWN;
		const _COSAPI_ENUM_ELEMENT element = elementFor(costype, found.paths[0]);
		return COSAPI_Connect(&element, nullptr, &connection);
	}

	cosapi::test::FakeClock clock;
	cosapi::test::ScsiTestBed bed;
	cosapi::sim::ScsiDeviceSim scsi{ "Krvn", "M431" };
	cosapi::sim::ScsiFpModule module{ scsi };
	devapitest::FpModuleSim sim{ devapitest::FpModuleSim::Link::Serial };
	devapitest::FpDeviceModel model{ sim };
	_COSAPIContext *connection = nullptr;
};

/* The match-on-chip module's serial number, as its model holds it. */
void readHalboSerial(int costype)
{
	HalboDisk disk;
	ASSERT_EQ(disk.connect(costype), COS_OK);
	_COSAPI_DevInfo info{};
	ASSERT_EQ(COSAPI_GetDeviceInfo(disk.connection, nullptr, COSAPI_DEVINFO_SERIALNUMBER, &info),
		  COS_OK);
	EXPECT_EQ(std::memcmp(info.pbSerialNumber, "HALBO-DISK-SERIAL-0000000000-042", 32), 0);
	EXPECT_TRUE(disk.sim.protocolErrors().empty());
}

/* The Pure module passes one raw module frame through and hands back the
 * module's reply frame as it came. */
void rawFrameThroughPure(int costype)
{
	using cosapi::sim::FpSimCodec;
	HalboDisk disk;
	ASSERT_EQ(disk.connect(costype), COS_OK);
	/* The caller hands over header and body; the framing adds the CRC. */
	cosapi::sim::Bytes request = FpSimCodec::frame({ 0xB7 }, 0x00);
	request.resize(request.size() - 2);
	/* The caller asks for the reply's length first, as a caller would. */
	size_t length = 0;
	ASSERT_EQ(COSAPI_SendCommand(disk.connection, nullptr, request.data(), request.size(),
				     nullptr, &length),
		  COS_OK);
	std::vector<unsigned char> reply(length);
	ASSERT_EQ(COSAPI_SendCommand(disk.connection, nullptr, request.data(), request.size(),
				     reply.data(), &length),
		  COS_OK);
	const auto requests = disk.sim.requests();
	ASSERT_FALSE(requests.empty());
	EXPECT_EQ(requests.back().command, 0xB7);
	EXPECT_FALSE(requests.back().encrypted);
	ASSERT_LE(length, reply.size());
	const auto frame =
		FpSimCodec::parseFrame(cosapi::sim::Bytes(reply.begin(), reply.begin() + long(length)));
	ASSERT_TRUE(frame.has_value());
	EXPECT_TRUE(frame->crcOk);
	EXPECT_EQ(frame->body, (cosapi::sim::Bytes{ 0x00, 0x5A }));
}

/* Seeded bytes standing in for a firmware image. */
DiskBytes syntheticImage(size_t length, uint32_t seed)
{
	std::mt19937 random(seed);
	DiskBytes out(length);
	for (auto &b : out)
		b = static_cast<uint8_t>(random() >> 24);
	return out;
}

/* The loader on the USB bus takes an update of two small images; the
 * emulated flash holds them byte for byte and progress reaches 100. */
void updateThroughLoader(int costype)
{
	using namespace cosapi::test;
	FakeClock clock;
	cosapi::sim::ScsiDeviceSim scsi{ "KRVN", "Loader" };
	cosapi::sim::DiskSim disk{ scsi };
	cosapi::sim::FpDiskLoaderModel model{ disk };
	cosapi::sim::BulkOnlyDevice bot{ scsi };
	cosapi::sim::UsbTestbed bed;
	ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
	bed.addDevice(massStorageSpec(kLoaderVendor, kLoaderProduct, 6), &bot);

	const _COSAPI_ENUM_ELEMENT element = elementFor(costype, "0001:0006:00");
	_COSAPIContext *connection = nullptr;
	ASSERT_EQ(COSAPI_Connect(&element, nullptr, &connection), COS_OK);
	/* Closed before the bus goes away, also when a check below stops. */
	const std::unique_ptr<_COSAPIContext, void (*)(_COSAPIContext *)> open(
		connection, [](_COSAPIContext *c) { EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK); });
	auto *loader = dynamic_cast<DevAPI_FPDiskLoader *>(connection->instance->devAPI());
	ASSERT_NE(loader, nullptr);

	const DiskBytes first = syntheticImage(5 * 1024 + 3, 23);
	const DiskBytes second = syntheticImage(2 * 1024, 2323);
	const FPDiskImage images[2] = { { first.data(), first.size(), 0x2000 },
					{ second.data(), second.size(), 0x48000 } };
	std::vector<unsigned long> progress;
	auto record = [](void *user, unsigned long percent) {
		static_cast<std::vector<unsigned long> *>(user)->push_back(percent);
	};
	EXPECT_EQ(loader->updateImages(connection->deviceHandle, nullptr, images, record, &progress),
		  COS_OK);
	EXPECT_EQ(model.flash(0x2000, first.size()), first);
	EXPECT_EQ(model.flash(0x48000, second.size()), second);
	ASSERT_FALSE(progress.empty());
	EXPECT_EQ(progress.back(), 100u);
	EXPECT_TRUE(disk.protocolErrors().empty());
}

struct Runner {
	int devType; /* the device kind the runner brings up */
	std::function<void(int costype)> run;
};

const std::map<int, Runner> &runners()
{
	using Lumo = LumoDiskModel::Kind;
	using Safe = SafeDiskModel::Kind;
	using Fp = FpDiskModel::Kind;
	static const std::map<int, Runner> table = {
		{ 12, { 16, [](int c) { refusedAfterOpening(c, MassStorage_EnumDevice_Ex); } } },
		{ 13, { 17, [](int c) {
			       readSerial<LumoDiskModel>(c, MassStorage_EnumDevice_5918_Ex, Lumo::Lumo,
							 "Lumo");
		       } } },
		{ 14, { 18, [](int c) {
			       readSerial<LumoDiskModel>(c, MassStorage_EnumDevice_5027_Ex, Lumo::Lumo,
							 "Lumo");
		       } } },
		{ 15, { 19, [](int c) {
			       readSerial<LumoDiskModel>(c, MassStorage_EnumDevice_483_Ex, Lumo::Lumo,
							 "Lumo");
		       } } },
		{ 17, { 23, [](int c) {
			       readSerial<LumoDiskModel>(c, MassStorage_EnumDevice_QELMDisk_Ex,
							 Lumo::Qelm);
		       } } },
		{ 19, { 24, [](int c) {
			       readSerial<SafeDiskModel>(c, MassStorage_EnumDevice_BlockDisk_Ex,
							 Safe::Safe);
		       } } },
		{ 22, { 27, [](int c) {
			       readSerial<FpDiskModel>(c, MassStorage_EnumDevice_OstelDisk1_Ex,
						       Fp::Type1);
		       } } },
		{ 23, { 28, updateThroughLoader } },
		{ 26, { 31, restartTestFirmware } },
		{ 29, { 32, [](int c) {
			       readSerial<FpDiskModel>(c, MassStorage_EnumDevice_OstelDisk2_Ex,
						       Fp::Type2);
		       } } },
		{ 30, { 33, [](int c) {
			       readSerial<FpDiskModel>(c, MassStorage_EnumDevice_OstelDisk3_Ex,
						       Fp::Type3);
		       } } },
		{ 33, { 34, readHalboSerial } },
		{ 46, { 34, rawFrameThroughPure } },
		{ 50, { 43, [](int c) {
			       readSerial<SafeDiskModel>(c, MassStorage_EnumDevice_TessikDisk_Ex,
							 Safe::Safe);
		       } } },
		{ 59, { 50, [](int c) {
			       readSerial<LumoDiskModel>(c, MassStorage_EnumDevice_TaxDisk_Ex, Lumo::Tax);
		       } } },
		{ 175, { 107, [](int c) {
				readSerial<SafeDiskModel>(c, MassStorage_EnumDevice_Block2Disk_Ex,
							  Safe::Safe2);
			} } },
		{ 177, { 108, [](int c) {
				readSerial<FpDiskModel>(c, MassStorage_EnumDevice_KVDisk_Ex, Fp::Plain);
			} } },
		{ 229, { 123, [](int c) { openCommonModule(c, MassStorage_EnumDevice_VERIN_Disk_Ex); } } },
	};
	return table;
}

class DiskTypes : public ::testing::TestWithParam<TypeRow>
{
};

TEST_P(DiskTypes, ConnectsAndRunsItsOperation)
{
	const TypeRow &row = GetParam();
	const auto it = runners().find(row.costype);
	if (it == runners().end()) {
		ADD_FAILURE() << "no runner for device type " << row.costype;
		return;
	}
	ASSERT_EQ(it->second.devType, row.devType) << "device kind of type " << row.costype;
	it->second.run(row.costype);
}

INSTANTIATE_TEST_SUITE_P(Disk, DiskTypes, ::testing::ValuesIn(alltypes::rowsOf(TypeGroup::Disk)),
			 [](const ::testing::TestParamInfo<TypeRow> &info) {
				 return "type_" + std::to_string(info.param.costype);
			 });

} /* namespace */
