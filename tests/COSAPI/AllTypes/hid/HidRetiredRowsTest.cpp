/* The retired HID firmware types have no Core: the library's enumeration
 * finds the device under the type, and COSAPI_Connect opens it, then
 * refuses the type as not supported. All rows share one bus and one
 * enumeration (a full enumeration of every device kind is slow under the
 * emulated bus). */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "HidRows.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using namespace hidrows;

/* Every retired row's device at an address of its own, the handler
 * declared before the testbed so that it goes last. */
struct RetiredBus {
	RetiredBus()
	{
		uint8_t address = 5;
		for (const TypeRow &row : rowsOf(Part::Retired)) {
			devices[row.costype] = &bed.addDevice(
				cosapi::sim::UsbDeviceDesc::hidClass(vendorOf(row), productOf(row), address),
				&endpoint);
			char path[32];
			std::snprintf(path, sizeof(path), "0001:%04x:00", address++);
			paths[row.costype] = path;
		}
		if (!bed.redirected())
			return;
		size_t count = 0;
		EXPECT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), COS_OK);
		elements.resize(count);
		EXPECT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), &count), COS_OK);
		elements.resize(std::min(count, elements.size()));
	}

	cosapi::sim::HidKeySim hid;
	cosapi::sim::HidKeyUsbEndpoint endpoint{ hid };
	cosapi::sim::UsbTestbed bed;
	std::map<int, cosapi::sim::EmulatedUsbDevice *> devices;
	std::map<int, std::string> paths;
	std::vector<_COSAPI_ENUM_ELEMENT> elements;
};

class HidRetiredRows : public HidRowTest
{
protected:
	static void SetUpTestSuite() { bus = std::make_unique<RetiredBus>(); }
	static void TearDownTestSuite() { bus.reset(); }

	static std::unique_ptr<RetiredBus> bus;
};

std::unique_ptr<RetiredBus> HidRetiredRows::bus;

TEST_P(HidRetiredRows, AreFoundOpenedAndRefused)
{
	const int costype = GetParam().costype;
	if (runnerOf(costype) != Runner::Retired) {
		ADD_FAILURE() << "no runner for device type " << costype;
		return;
	}
	ASSERT_TRUE(bus->bed.redirected()) << "run under umockdev-wrapper";
	cosapi::sim::EmulatedUsbDevice &device = *bus->devices.at(costype);
	/* Found under the type at its device's path... */
	std::vector<std::string> found;
	const _COSAPI_ENUM_ELEMENT *element = nullptr;
	for (const _COSAPI_ENUM_ELEMENT &e : bus->elements) {
		if (e.costype != costype)
			continue;
		found.push_back(e.path);
		element = &e;
	}
	ASSERT_EQ(found, (std::vector<std::string>{ bus->paths.at(costype) }));
	const size_t writtenBefore = bus->hid.writtenReports().size();
	const unsigned opensBefore = device.opens();
	_COSAPIContext *connection = nullptr;
	EXPECT_EQ(COSAPI_Connect(element, nullptr, &connection), COS_NOT_SUPPORTED);
	EXPECT_EQ(connection, nullptr);
	/* ...opened by the connect, then closed again; nothing was sent. */
	EXPECT_GT(device.opens(), opensBefore);
	EXPECT_EQ(device.openClients(), 0u);
	EXPECT_EQ(bus->hid.writtenReports().size(), writtenBefore);
}

INSTANTIATE_TEST_SUITE_P(Hid, HidRetiredRows, testing::ValuesIn(rowsOf(Part::Retired)), rowName);

} /* namespace */
