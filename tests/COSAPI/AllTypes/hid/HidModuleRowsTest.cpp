/* Every HID firmware type of the fingerprint modules connects through
 * COSAPI_Connect to a simulated module on an emulated HID device of its
 * device kind and runs one operation of its Core: the finger list of the
 * match-on-chip modules, a raw frame of the bare modules, the device
 * information of the match-on-host module and of the lock module. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "HidRows.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimCodec.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/hidkey/HidFpModuleBridge.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"

namespace {

using namespace hidrows;
using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpFingerModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::HidKeySim;
using Bytes = std::vector<uint8_t>;

/* A module answering behind the HID key reports (the HID Cores) or
 * straight on the endpoints (the vendor-class Core on a HID kind). */
class ModuleOnHid
{
public:
	enum class Road { Reports, BareEndpoints };

	explicit ModuleOnHid(Road road)
		: road_(road),
		  sim(road == Road::BareEndpoints ? FpModuleSim::Link::Usb : FpModuleSim::Link::Serial),
		  model(sim), fingers(sim, &model), bridge(hid, sim), reports(hid), endpoints(sim)
	{
		model.setIdentity(devapitest::channelModule());
		FPModuleDevSettings::install(devapitest::settingsFor(model));
	}
	~ModuleOnHid() { FPModuleDevSettings::restoreDefaults(); }

	cosapi::sim::UsbDeviceHandler &handler()
	{
		if (road_ == Road::BareEndpoints)
			return endpoints;
		return reports;
	}

private:
	Road road_;

public:
	HidKeySim hid;
	FpModuleSim sim;
	FpDeviceModel model;
	FpFingerModel fingers;
	cosapi::sim::HidFpModuleBridge bridge;
	cosapi::sim::HidKeyUsbEndpoint reports;
	cosapi::sim::FpUsbEndpoint endpoints;
};

class HidModuleRows : public HidRowTest
{
protected:
	void matchOnChip();
	void pure();
	void matchOnHost();
	void lockModule();
};

void HidModuleRows::matchOnChip()
{
	ModuleOnHid module(ModuleOnHid::Road::Reports);
	RowBed bed(GetParam(), module.handler());
	ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
	module.fingers.setSlot(4, 21);
	module.fingers.setSlot(9, 22);
	Connection connection(bed.connect());
	_COSAPIContext *c = connection.get();
	ASSERT_NE(c, nullptr);
	std::vector<_COSAPI_FPRecord> records(16);
	size_t count = records.size();
	EXPECT_EQ(COSAPI_GetFPList(c, nullptr, records.data(), &count), COS_OK);
	std::vector<uint64_t> slots;
	for (size_t i = 0; i < count && i < records.size(); ++i)
		slots.push_back(records[i].index);
	EXPECT_EQ(slots, (std::vector<uint64_t>{ 4, 9 }));
	EXPECT_EQ(connection.close(), COS_OK);
	EXPECT_EQ(module.hid.violations(), 0u);
	EXPECT_TRUE(module.sim.protocolErrors().empty());
}

void HidModuleRows::pure()
{
	ModuleOnHid module(ModuleOnHid::Road::Reports);
	RowBed bed(GetParam(), module.handler());
	ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
	module.sim.script(0x3C, { FpReply::ok({ 0x51, 0x52, 0x53 }) });
	Connection connection(bed.connect());
	_COSAPIContext *c = connection.get();
	ASSERT_NE(c, nullptr);
	/* The caller's frame goes without its checksum: the adapter adds it. */
	Bytes frame = cosapi::sim::FpSimCodec::frame({ 0x3C, 0x01 }, 0x00);
	frame.resize(frame.size() - 2);
	Bytes out(64);
	size_t length = out.size();
	ASSERT_EQ(COSAPI_SendCommand(c, nullptr, frame.data(), frame.size(), out.data(), &length),
		  COS_OK);
	const auto requests = module.sim.requests();
	ASSERT_FALSE(requests.empty());
	EXPECT_TRUE(requests.back().crcOk);
	EXPECT_EQ(requests.back().body, (Bytes{ 0x3C, 0x01 }));
	/* The module's reply frame comes back as it was framed, without its
	 * checksum: status 00 and the data. */
	out.resize(length);
	/* Flag 00: a plain reply. */
	Bytes reply = cosapi::sim::FpSimCodec::frame({ 0x00, 0x51, 0x52, 0x53 }, 0x00);
	reply.resize(reply.size() - 2);
	EXPECT_EQ(out, reply);
	EXPECT_EQ(connection.close(), COS_OK);
	EXPECT_EQ(module.hid.violations(), 0u);
}

/* The vendor-class adapter writes each frame whole, "KRVN" tag and all,
 * on the HID interrupt endpoints and reads the reply there: the module
 * answers on the bare endpoints, no report framing in between. */
void HidModuleRows::matchOnHost()
{
	ModuleOnHid module(ModuleOnHid::Road::BareEndpoints);
	RowBed bed(GetParam(), module.handler());
	ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
	Connection connection(bed.connect());
	_COSAPIContext *c = connection.get();
	ASSERT_NE(c, nullptr);
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	ASSERT_EQ(COSAPI_GetDeviceInfo(c, nullptr, COSAPI_DEVINFO_FIRMWAREVERSION, &info), COS_OK);
	const Bytes &version = devapitest::channelModule().firmwareVersion;
	EXPECT_EQ(std::string(info.firmwareVersion), std::string(version.begin(), version.end()));
	EXPECT_EQ(connection.close(), COS_OK);
	const auto requests = module.sim.requests();
	ASSERT_FALSE(requests.empty());
	for (const auto &request : requests)
		EXPECT_TRUE(request.tagged && request.moduleFrame && request.crcOk);
	EXPECT_TRUE(module.sim.protocolErrors().empty());
}

void HidModuleRows::lockModule()
{
	HidKeySim hid;
	/* The version text, then status 90 00. */
	hid.setHandler([](const Bytes &) { return Bytes{ 'L', 'K', '-', '7', 0x90, 0x00 }; });
	HidKeyRow row(GetParam(), hid);
	ASSERT_NO_FATAL_FAILURE(row.open());
	_COSAPIContext *c = row.context();
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	ASSERT_EQ(COSAPI_GetDeviceInfo(c, nullptr, COSAPI_DEVINFO_FIRMWAREVERSION, &info), COS_OK);
	EXPECT_STREQ(info.firmwareVersion, "LK-7");
	EXPECT_EQ(hid.requests().size(), 1u);
	row.finish();
}

TEST_P(HidModuleRows, ConnectsAndRunsItsOperation)
{
	switch (runnerOf(GetParam().costype)) {
	case Runner::MatchOnChip: matchOnChip(); break;
	case Runner::Pure: pure(); break;
	case Runner::MatchOnHost: matchOnHost(); break;
	case Runner::LockModule: lockModule(); break;
	default: ADD_FAILURE() << "no runner for device type " << GetParam().costype;
	}
}

INSTANTIATE_TEST_SUITE_P(Hid, HidModuleRows, testing::ValuesIn(rowsOf(Part::Modules)), rowName);

} /* namespace */
