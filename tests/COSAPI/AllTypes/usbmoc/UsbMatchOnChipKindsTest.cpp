/* The USB ids the all-types runner gives each match-on-chip device kind
 * are the kind's: enumerating a bus with one emulated module per kind finds
 * every type of the group on its kind's module, as a caller finds it. */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "AllTypesTable.h"
#include "COSAPI/COSAPI.h"
#include "FingerprintAPI/MOCDriving.h"
#include "FingerprintAPI/UsbRowBed.h"
#include "UsbKindIds.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using alltypes::TypeGroup;
using alltypes::TypeRow;
using alltypes::KindIds;
using alltypes::idsOf;
using cosapi::sim::FpModuleSim;
using moctest::kOK;
using rowbed::usbPath;

TEST(UsbMatchOnChipKinds, EveryTypeIsEnumeratedOnTheModuleOfItsKind)
{
	cosapi::test::FakeClock clock;
	FpModuleSim sim(FpModuleSim::Link::Usb);
	cosapi::sim::FpUsbEndpoint endpoint(sim);
	const std::vector<TypeRow> rows = alltypes::rowsOf(TypeGroup::UsbMatchOnChip);
	cosapi::sim::UsbTestbed bed;
	ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
	std::map<int, uint8_t> addresses; /* device kind -> address */
	for (const TypeRow &row : rows) {
		const KindIds *ids = idsOf(row.devType);
		if (!ids || addresses.count(row.devType))
			continue;
		const uint8_t address = static_cast<uint8_t>(5 + addresses.size());
		addresses[row.devType] = address;
		bed.addDevice(cosapi::sim::UsbDeviceDesc::vendorClass(ids->vendor, ids->product,
									 address),
			      &endpoint);
	}

	size_t count = 0;
	ASSERT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), kOK);
	std::vector<_COSAPI_ENUM_ELEMENT> elements(count);
	ASSERT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), &count), kOK);
	elements.resize(count);
	for (const TypeRow &row : rows) {
		SCOPED_TRACE(testing::Message() << "device type " << row.costype);
		if (!addresses.count(row.devType)) {
			ADD_FAILURE() << "no USB ids for device kind " << row.devType;
			continue;
		}
		const std::string path = usbPath(addresses[row.devType]);
		const bool found = std::any_of(elements.begin(), elements.end(),
					       [&](const _COSAPI_ENUM_ELEMENT &e) {
						       return e.costype == row.costype && path == e.path;
					       });
		EXPECT_TRUE(found) << "not enumerated at " << path;
	}
}

} /* namespace */
