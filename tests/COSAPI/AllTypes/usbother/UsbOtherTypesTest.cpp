/* Every vendor-class USB loader, key and other device of the all-types
 * table, as a caller meets it: the simulated device sits on an emulated USB
 * device of the row's device kind, the library enumerates it, connects with
 * the row's firmware type and runs the one operation the device is for.
 * Loaders download a seeded image that their simulator reassembles byte for
 * byte; keys report the serial number their model holds; the pass-through,
 * bridge and lock devices carry one command that their simulator records. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "AllTypesTable.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH160FPModulePure.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceAPI/loader/LoaderTestSupport.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/fploader/FpLoaderSim.h"
#include "sim/fpmodule/FpDeviceModel.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimCodec.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/loaders/BootRomSim.h"
#include "sim/loaders/TransferUsbBridge.h"
#include "sim/lockmodule/LockModuleSim.h"
#include "sim/lockmodule/LockUsbBridge.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/skf/SkfKeyModel.h"
#include "sim/skf/SkfModuleFrontEnd.h"
#include "sim/spibridge/SpiBridgeSim.h"
#include "sim/usb/ScriptedUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using alltypes::TypeGroup;
using alltypes::TypeRow;
using cosapi::sim::FpLoaderSim;
using cosapi::sim::FpSimCodec;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbDeviceHandler;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kAddress = 5;

/* One (vendor, product) pair of each device kind the group uses. */
struct KindIds {
	int devType;
	uint16_t vendor;
	uint16_t product;
};

const KindIds kKinds[] = {
	{ 76, COSAPI_USB_VID_MAKER, 0x0105 },	      { 89, COSAPI_USB_VID_MAKER, 0x1008 },
	{ 93, COSAPI_USB_VID_MAKER, 0x0F16 },	      { 95, COSAPI_USB_VID_ZEDI_BOOTROM, 0x1000 },
	{ 105, COSAPI_USB_VID_MAKER, 0x100B },	      { 106, COSAPI_USB_VID_MAKER, 0x1055 },
	{ 113, COSAPI_USB_VID_MAKER, 0x1059 },	      { 115, COSAPI_USB_VID_MAKER, 0x100D },
	{ 116, COSAPI_USB_VID_MAKER, 0x8050 },	      { 117, COSAPI_USB_VID_VENDOR_A, 0x2636 },
	{ 118, COSAPI_USB_VID_MAKER, 0x9999 },	      { 120, COSAPI_USB_VID_VENDOR_B, 0x6500 },
	{ 121, COSAPI_USB_VID_MAKER, 0x0F19 },
};

const KindIds *idsOf(int devType)
{
	for (const KindIds &k : kKinds)
		if (k.devType == devType)
			return &k;
	return nullptr;
}

/* What each firmware type's Core is driven by. */
enum class Road {
	TextLoader,   /* hexadecimal command lines */
	BlockLoader,  /* 4096-byte blocks between opening and closing APDUs */
	BootRom,      /* raw flash writes to a sensor's boot ROM */
	DownloadTool, /* raw commands the caller makes */
	Key,          /* SKF key behind the module framing */
	PassThrough,  /* unframed bytes */
	LockModule,   /* lock packets */
	SpiBridge,    /* SPI operations as bridge commands */
	HostModule,   /* match-on-host module, plain channel */
};

const std::map<int, Road> kRoads = {
	{ 103, Road::TextLoader },  { 134, Road::HostModule },	{ 141, Road::SpiBridge },
	{ 160, Road::BootRom },	    { 169, Road::Key },		{ 185, Road::BlockLoader },
	{ 189, Road::BlockLoader }, { 193, Road::Key },		{ 196, Road::Key },
	{ 200, Road::BlockLoader }, { 204, Road::BlockLoader }, { 207, Road::DownloadTool },
	{ 217, Road::Key },	    { 218, Road::Key },		{ 220, Road::Key },
	{ 221, Road::PassThrough }, { 222, Road::LockModule },
};

/* The rows run in three executables side by side, split by what drives
 * them; a row without a runner lands with the devices and fails there. */
enum class Share { Loaders = 1, Keys = 2, Devices = 3 };

#ifndef USBOTHER_SHARE
#error "USBOTHER_SHARE names the share of rows this executable runs"
#endif
constexpr Share kShare = static_cast<Share>(USBOTHER_SHARE);

Share shareOf(int costype)
{
	const auto road = kRoads.find(costype);
	if (road == kRoads.end())
		return Share::Devices;
	switch (road->second) {
	case Road::TextLoader:
	case Road::BlockLoader:
	case Road::BootRom:
	case Road::DownloadTool:
		return Share::Loaders;
	case Road::Key:
		return Share::Keys;
	default:
		return Share::Devices;
	}
}

std::vector<TypeRow> rowsOfThisShare()
{
	std::vector<TypeRow> rows;
	for (const TypeRow &row : alltypes::rowsOf(TypeGroup::UsbOther))
		if (shareOf(row.costype) == kShare)
			rows.push_back(row);
	return rows;
}

/* Seeded bytes: the same for a seed on every run. */
Bytes seeded(size_t length, uint32_t seed)
{
	std::mt19937 generator(seed);
	Bytes out(length);
	for (uint8_t &b : out)
		b = static_cast<uint8_t>(generator() >> 13);
	return out;
}

Bytes join(const std::vector<Bytes> &pieces)
{
	Bytes out;
	for (const Bytes &p : pieces)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

/* Starts at 0, never falls, ends at 100. */
void expectComplete(const loadertest::ProgressLog &progress)
{
	const auto &reports = progress.reports;
	ASSERT_FALSE(reports.empty());
	EXPECT_EQ(reports.front(), 0u);
	EXPECT_EQ(reports.back(), 100u);
	for (size_t i = 1; i < reports.size(); ++i)
		EXPECT_LE(reports[i - 1], reports[i]) << "report " << i;
}

class UsbOtherTypes : public ::testing::TestWithParam<TypeRow>
{
protected:
	/* Puts the handler on the bus as a device of the row's kind, finds it
	 * by enumeration under the row's firmware type, connects, runs drive
	 * on the connection and disconnects. */
	template<class Drive>
	void onConnection(UsbDeviceHandler &handler, Drive drive)
	{
		const TypeRow &row = GetParam();
		const KindIds *ids = idsOf(row.devType);
		ASSERT_NE(ids, nullptr) << "no USB ids for device kind " << row.devType;
		cosapi::sim::UsbTestbed bed;
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		auto &usb = bed.addDevice(UsbDeviceDesc::vendorClass(ids->vendor, ids->product,
								      kAddress),
					  &handler);
		_COSAPI_ENUM_ELEMENT element;
		ASSERT_TRUE(findElement(row.costype, element));
		_COSAPIContext *connection = nullptr;
		ASSERT_EQ(COSAPI_Connect(&element, nullptr, &connection), COS_OK);
		ASSERT_NE(connection, nullptr);
		drive(connection);
		EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
		EXPECT_EQ(usb.openClients(), 0u);
	}

	static bool findElement(int costype, _COSAPI_ENUM_ELEMENT &found)
	{
		size_t count = 0;
		EXPECT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), COS_OK);
		std::vector<_COSAPI_ENUM_ELEMENT> elements(count);
		EXPECT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), &count), COS_OK);
		for (size_t i = 0; i < count && i < elements.size(); ++i) {
			if (elements[i].costype == costype) {
				EXPECT_STREQ(elements[i].path, "0001:0005:00");
				found = elements[i];
				return true;
			}
		}
		ADD_FAILURE() << "type " << costype << " was not enumerated";
		return false;
	}

	void textLoader();
	void blockLoader();
	void bootRom();
	void downloadTool();
	void key();
	void passThrough();
	void lockModule();
	void spiBridge();
	void hostModule();

	cosapi::test::FakeClock clock;
};

void UsbOtherTypes::textLoader()
{
	FpLoaderSim sim(FpLoaderSim::Kind::TextLines);
	cosapi::sim::TransferUsbBridge usb(sim);
	/* 40 command lines of 100 bytes, endings with and without a carriage
	 * return, digits in either case. */
	const Bytes image = seeded(4000, static_cast<uint32_t>(GetParam().costype));
	std::string text;
	for (size_t at = 0, line = 0; at < image.size(); at += 100, ++line) {
		text += loadertest::digits(Bytes(image.begin() + static_cast<long>(at),
						 image.begin() + static_cast<long>(at + 100)),
					   line % 3 != 0);
		text += line % 2 ? "\r\n" : "\n";
	}
	loadertest::ProgressLog progress;
	onConnection(usb, [&](_COSAPIContext *c) {
		ASSERT_EQ(COSAPI_FPModule_UpdateCOS(
				  c, nullptr, reinterpret_cast<const unsigned char *>(text.data()),
				  text.size(), &loadertest::ProgressLog::callback, &progress),
			  COS_OK);
	});
	EXPECT_EQ(sim.lines().size(), 40u);
	EXPECT_EQ(join(sim.lines()), image);
	expectComplete(progress);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

void UsbOtherTypes::blockLoader()
{
	FpLoaderSim sim(FpLoaderSim::Kind::Blocks);
	cosapi::sim::TransferUsbBridge usb(sim);
	const Bytes image = seeded(6000, static_cast<uint32_t>(GetParam().costype));
	loadertest::ProgressLog progress;
	onConnection(usb, [&](_COSAPIContext *c) {
		ASSERT_EQ(COSAPI_FPModule_UpdateCOS(c, nullptr, image.data(), image.size(),
						    &loadertest::ProgressLog::callback, &progress),
			  COS_OK);
	});
	/* Two blocks: the image, then the loader's 0xFF fill of the last one. */
	const Bytes flash = sim.image();
	ASSERT_EQ(flash.size(), 8192u);
	EXPECT_EQ(Bytes(flash.begin(), flash.begin() + static_cast<long>(image.size())), image);
	EXPECT_EQ(Bytes(flash.begin() + static_cast<long>(image.size()), flash.end()),
		  Bytes(8192 - image.size(), 0xFF));
	EXPECT_EQ(sim.state(), FpLoaderSim::State::Finished);
	expectComplete(progress);
	EXPECT_TRUE(sim.protocolErrors().empty());
	/* The block loaders' adapter pauses 1 ms after each write. */
	const auto sleeps = clock.sleeps();
	EXPECT_NE(std::count(sleeps.begin(), sleeps.end(), 1000u), 0);
}

void UsbOtherTypes::bootRom()
{
	cosapi::sim::BootRomSim rom;
	cosapi::sim::TransferUsbBridge usb(rom);
	const Bytes image = seeded(7000, static_cast<uint32_t>(GetParam().costype));
	loadertest::ProgressLog progress;
	onConnection(usb, [&](_COSAPIContext *c) {
		ASSERT_EQ(COSAPI_FPModule_DownloadCOS(c, nullptr, image.data(), image.size(),
						      &loadertest::ProgressLog::callback, &progress),
			  COS_OK);
	});
	EXPECT_EQ(rom.flash(), image);
	EXPECT_TRUE(rom.running());
	expectComplete(progress);
}

void UsbOtherTypes::downloadTool()
{
	/* The tool's Core offers no download of its own: the caller streams
	 * the image as raw commands, which the tool acknowledges one by one. */
	FpLoaderSim tool(FpLoaderSim::Kind::TextLines);
	cosapi::sim::TransferUsbBridge usb(tool);
	const Bytes image = seeded(3000, static_cast<uint32_t>(GetParam().costype));
	onConnection(usb, [&](_COSAPIContext *c) {
		for (size_t at = 0; at < image.size(); at += 512) {
			const size_t n = std::min<size_t>(512, image.size() - at);
			Bytes reply(64);
			size_t length = reply.size();
			ASSERT_EQ(COSAPI_SendCommandEx(c, nullptr, COSAPI_CMDSET_RAW, image.data() + at,
						       n, reply.data(), &length),
				  COS_OK);
			reply.resize(length);
			const auto frame = FpSimCodec::parseFrame(reply);
			ASSERT_TRUE(frame.has_value()) << "offset " << at;
			EXPECT_TRUE(frame->crcOk);
			EXPECT_EQ(frame->body, Bytes{ 0x00 });
		}
	});
	EXPECT_EQ(tool.lines().size(), 6u);
	EXPECT_EQ(join(tool.lines()), image);
	EXPECT_TRUE(tool.protocolErrors().empty());
}

void UsbOtherTypes::key()
{
	cosapi::sim::FpModuleSim sim(cosapi::sim::FpModuleSim::Link::Usb);
	cosapi::sim::SkfKeyModel::Settings settings;
	const std::string serial = "KEY-" + std::to_string(GetParam().costype);
	settings.serial = Bytes(serial.begin(), serial.end());
	cosapi::sim::SkfKeyModel model(settings);
	cosapi::sim::SkfApduServer server(model);
	cosapi::sim::SkfModuleFrontEnd frontEnd(sim, server);
	cosapi::sim::FpUsbEndpoint usb(sim);
	onConnection(usb, [&](_COSAPIContext *c) {
		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		ASSERT_EQ(COSAPI_GetDeviceInfo(c, nullptr, 0x8, &info), COS_OK);
		EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + serial.size()),
			  settings.serial);
	});
	EXPECT_TRUE(sim.protocolErrors().empty());
}

void UsbOtherTypes::passThrough()
{
	cosapi::sim::ScriptedUsbDevice device;
	device.respondWith([](const Bytes &request) {
		Bytes reply(request.rbegin(), request.rend());
		reply.push_back(0x90);
		return reply;
	});
	const Bytes command = seeded(24, static_cast<uint32_t>(GetParam().costype));
	onConnection(device, [&](_COSAPIContext *c) {
		Bytes out(64);
		size_t length = out.size();
		ASSERT_EQ(COSAPI_SendCommand(c, nullptr, command.data(), command.size(), out.data(),
					     &length),
			  COS_OK);
		out.resize(length);
		Bytes expected(command.rbegin(), command.rend());
		expected.push_back(0x90);
		EXPECT_EQ(out, expected);
	});
	ASSERT_EQ(device.received(0x02).size(), 1u);
	EXPECT_EQ(device.received(0x02)[0], command);
}

void UsbOtherTypes::lockModule()
{
	cosapi::sim::LockModuleSim lock;
	cosapi::sim::LockUsbBridge transfers(lock);
	cosapi::sim::TransferUsbBridge usb(transfers);
	onConnection(usb, [&](_COSAPIContext *c) {
		ASSERT_EQ(COSAPI_FPModule_ToLoader(c, nullptr, 0, 0), COS_OK);
	});
	/* The module's switch command with its tag. */
	const auto requests = lock.requests();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_TRUE(requests[0].checkOk);
	EXPECT_EQ(requests[0].content, (Bytes{ 0xFE, 'K', 'R', 'V', 'N' }));
}

void UsbOtherTypes::spiBridge()
{
	cosapi::sim::SpiBridgeSim bridge;
	const Bytes data = seeded(40, static_cast<uint32_t>(GetParam().costype));
	onConnection(bridge, [&](_COSAPIContext *c) {
		SPIAPI *spi = c->instance->spiAPI();
		ASSERT_NE(spi, nullptr);
		ASSERT_EQ(spi->spiWrite(c->deviceHandle, nullptr, data.data(), data.size()), COS_OK);
	});
	EXPECT_EQ(bridge.sensorReceived(), data);
	EXPECT_EQ(bridge.malformed(), 0u);
}

void UsbOtherTypes::hostModule()
{
	cosapi::sim::FpModuleSim sim(cosapi::sim::FpModuleSim::Link::Usb);
	cosapi::sim::FpDeviceModel model(sim);
	cosapi::sim::FpUsbEndpoint usb(sim);
	cosapi::sim::FpDeviceModel::Identity identity = devapitest::channelModule();
	const Bytes serial = seeded(32, static_cast<uint32_t>(GetParam().costype));
	identity.serial = serial;
	model.setIdentity(identity);
	onConnection(usb, [&](_COSAPIContext *c) {
		/* The plain channel: no fingerprint API, the template API beside. */
		const COSInstance &bundle = *c->instance;
		ASSERT_NE(bundle.devAPI(), nullptr);
		EXPECT_EQ(typeid(*bundle.devAPI()), typeid(DevAPI_WBFMOH160FPModulePure));
		EXPECT_EQ(bundle.fpAPI(), nullptr);
		EXPECT_NE(bundle.txnaAPI(), nullptr);
		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		ASSERT_EQ(COSAPI_GetDeviceInfo(c, nullptr, 0x8, &info), COS_OK);
		EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32), serial);
	});
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_P(UsbOtherTypes, ConnectsAndRunsItsOperation)
{
	const auto road = kRoads.find(GetParam().costype);
	if (road == kRoads.end()) {
		ADD_FAILURE() << "no runner for type " << GetParam().costype;
		return;
	}
	switch (road->second) {
	case Road::TextLoader:
		return textLoader();
	case Road::BlockLoader:
		return blockLoader();
	case Road::BootRom:
		return bootRom();
	case Road::DownloadTool:
		return downloadTool();
	case Road::Key:
		return key();
	case Road::PassThrough:
		return passThrough();
	case Road::LockModule:
		return lockModule();
	case Road::SpiBridge:
		return spiBridge();
	case Road::HostModule:
		return hostModule();
	}
}

INSTANTIATE_TEST_SUITE_P(UsbOther, UsbOtherTypes,
			 ::testing::ValuesIn(rowsOfThisShare()),
			 [](const ::testing::TestParamInfo<TypeRow> &info) {
				 return "type_" + std::to_string(info.param.costype);
			 });

} /* namespace */
