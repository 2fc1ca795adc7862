/* Every firmware type of the vendor-class USB match-on-chip modules,
 * connected through COSAPI_Connect to an emulated module of its device kind
 * and asked one thing through the COSAPI_* functions: the full Cores list
 * the templates the module holds, the plain-channel Core reads the module's
 * identity. Answers are checked against what the simulator holds. (That the
 * ids given each kind are the kind's is checked by enumeration apart.) */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AllTypesTable.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/Cores/WBFMOCAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCDataAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCDataFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCFPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOCSecureFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFTXNAMOCFPModuleCore.h"
#include "FingerprintAPI/MOCRoad.h"
#include "FingerprintAPI/UsbRowBed.h"
#include "UsbKindIds.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using alltypes::TypeGroup;
using alltypes::TypeRow;
using alltypes::KindIds;
using alltypes::idsOf;
using cosapi::sim::FpFingerModel;
using devapitest::FpDeviceModel;
using devapitest::FpModuleSim;
using moctest::kOK;
using rowbed::usbPath;

/* What the runner asks of a Core. */
enum class Operation {
	ListTemplates, /* COSAPI_GetFPList against the module's slots */
	ReadIdentity,  /* COSAPI_GetDeviceInfo against the module's identity */
};

struct KnownCore {
	CoreMaker make;
	const char *name;
	Operation operation;
};

const KnownCore kCores[] = {
	{ &WBFMOCFPModuleCore::make, "WBFMOCFPModuleCore", Operation::ListTemplates },
	{ &WBFMOCDataFPModuleCore::make, "WBFMOCDataFPModuleCore", Operation::ListTemplates },
	{ &WBFMOCSecureFPModuleCore::make, "WBFMOCSecureFPModuleCore", Operation::ListTemplates },
	{ &WBFMOCDataAdvFPModuleCore::make, "WBFMOCDataAdvFPModuleCore", Operation::ListTemplates },
	{ &WBFMOCAdvFPModuleCore::make, "WBFMOCAdvFPModuleCore", Operation::ListTemplates },
	{ &WBFTXNAMOCFPModuleCore::make, "WBFTXNAMOCFPModuleCore", Operation::ListTemplates },
	{ &WBFMOCFPModulePureCore::make, "WBFMOCFPModulePureCore", Operation::ReadIdentity },
};

const KnownCore *coreOf(int costype)
{
	CoreRow row;
	if (!cosapi::findCoreRow(static_cast<_COSAPI_COSTYPE>(costype), row))
		return nullptr;
	for (const KnownCore &core : kCores)
		if (core.make == row.make)
			return &core;
	return nullptr;
}

/* A module identity of the row's own: serial and firmware version name the
 * type, so an answer read from another device or a stale buffer shows. */
FpDeviceModel::Identity identityFor(int costype)
{
	FpDeviceModel::Identity id = devapitest::channelModule();
	char serial[33];
	std::snprintf(serial, sizeof(serial), "SN-TYPE%03d-%020d", costype, costype * 7919);
	id.serial.assign(serial, serial + 32);
	const std::string version = "KVFP-T" + std::to_string(costype) + " V2.07";
	id.firmwareVersion.assign(version.begin(), version.end());
	return id;
}

/* Three distinct template slots, drawn from a generator seeded with the type. */
std::vector<uint64_t> slotsFor(int costype)
{
	std::mt19937 draw(static_cast<uint32_t>(costype) * 2654435761u);
	std::uniform_int_distribution<uint64_t> slot(2, 99);
	std::set<uint64_t> slots;
	while (slots.size() < 3)
		slots.insert(slot(draw));
	return std::vector<uint64_t>(slots.begin(), slots.end());
}

class UsbMatchOnChipTypes : public ::testing::TestWithParam<TypeRow>
{
protected:
	static constexpr uint8_t kAddress = 5;

	void SetUp() override
	{
		model.setIdentity(identityFor(GetParam().costype));
		FPModuleDevSettings::install(devapitest::settingsFor(model));
		bed = std::make_unique<cosapi::sim::UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
	}

	void TearDown() override
	{
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), kOK);
		}
		connection = nullptr;
		if (usb) {
			EXPECT_EQ(usb->openClients(), 0u);
		}
		bed.reset();
		FPModuleDevSettings::restoreDefaults();
		EXPECT_TRUE(sim.protocolErrors().empty());
	}

	void listTemplates(int costype)
	{
		const std::vector<uint64_t> slots = slotsFor(costype);
		for (size_t i = 0; i < slots.size(); ++i)
			fingers.setSlot(slots[i], static_cast<int>(i + 1));
		bool ok = false;
		EXPECT_EQ(moctest::listSlots(connection, ok), slots);
		EXPECT_TRUE(ok);
	}

	void readIdentity(int costype)
	{
		const FpDeviceModel::Identity id = identityFor(costype);
		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		ASSERT_EQ(COSAPI_GetDeviceInfo(connection, nullptr,
					       COSAPI_DEVINFO_SERIALNUMBER |
						       COSAPI_DEVINFO_FIRMWAREVERSION,
					       &info),
			  kOK);
		EXPECT_EQ(std::vector<unsigned char>(info.pbSerialNumber,
						     info.pbSerialNumber + sizeof(info.pbSerialNumber)),
			  id.serial);
		EXPECT_EQ(std::string(info.firmwareVersion,
				      strnlen(info.firmwareVersion, sizeof(info.firmwareVersion))),
			  std::string(id.firmwareVersion.begin(), id.firmwareVersion.end()));
	}

	cosapi::test::FakeClock clock;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	FpFingerModel fingers{ sim, &model };
	cosapi::sim::FpUsbEndpoint endpoint{ sim };
	std::unique_ptr<cosapi::sim::UsbTestbed> bed;
	cosapi::sim::EmulatedUsbDevice *usb = nullptr;
	_COSAPIContext *connection = nullptr;
};

TEST_P(UsbMatchOnChipTypes, ConnectsAndRunsItsOperation)
{
	const TypeRow row = GetParam();
	const KnownCore *core = coreOf(row.costype);
	if (!core) {
		ADD_FAILURE() << "no runner for the Core of device type " << row.costype;
		return;
	}
	const KindIds *ids = idsOf(row.devType);
	if (!ids) {
		ADD_FAILURE() << "no USB ids for device kind " << row.devType << " of device type "
			      << row.costype;
		return;
	}
	usb = &bed->addDevice(
		cosapi::sim::UsbDeviceDesc::vendorClass(ids->vendor, ids->product, kAddress),
		&endpoint);

	const _COSAPI_ENUM_ELEMENT element = moctest::element(row.costype, usbPath(kAddress));
	ASSERT_EQ(COSAPI_Connect(&element, nullptr, &connection), kOK) << core->name;

	switch (core->operation) {
	case Operation::ListTemplates:
		listTemplates(row.costype);
		break;
	case Operation::ReadIdentity:
		readIdentity(row.costype);
		break;
	}
}

INSTANTIATE_TEST_SUITE_P(AllTypes, UsbMatchOnChipTypes,
			 ::testing::ValuesIn(alltypes::rowsOf(TypeGroup::UsbMatchOnChip)),
			 [](const ::testing::TestParamInfo<TypeRow> &info) {
				 return "type_" + std::to_string(info.param.costype);
			 });

} /* namespace */
