/* The SKF keys on the HID key transport (device types 9 and 140), through
 * COSAPI_Connect to a simulated key on an emulated HID device: device
 * information with the firmware text, clear-COS with the product's guard
 * block and raw commands, all through the facade. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/SKF/SKFKeySettings.h"
#include "sim/skf/SkfHidKey.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::SkfApduServer;
using cosapi::sim::SkfKeyModel;
using Bytes = SkfApduServer::Bytes;

constexpr uint8_t kAddress = 5;

class SkfKeyHid : public ::testing::TestWithParam<_COSAPI_COSTYPE>
{
};

TEST_P(SkfKeyHid, DeviceApiThroughTheFacade)
{
	cosapi::test::FakeClock clock;
	// The key model starts from default settings, with only the clear-COS guard block replaced by
	// the one the current product settings hold, so the simulated key and the adapter agree on it.
	SkfKeyModel::Settings settings;
	const SKFKeySettings product = SKFKeySettings::current();
	settings.clearCosGuard.assign(product.clearCosGuard.begin(), product.clearCosGuard.end());
	cosapi::sim::SkfHidKey key(settings);
	SkfKeyModel &model = key.model;
	{
		cosapi::sim::UsbTestbed bed;
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		// The device is registered at kAddress, and the enumeration path built below names that
		// same address.
		bed.addDevice(cosapi::sim::UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, 0x100C,
								    kAddress),
			      &key.endpoint);
		_COSAPI_ENUM_ELEMENT e;
		std::memset(&e, 0, sizeof(e));
		e.costype = GetParam();
		// With kAddress 5 the "%04x" field gives the path "0001:0005:00".
		std::snprintf(e.path, sizeof(e.path), "0001:%04x:00", kAddress);
		_COSAPIContext *connection = nullptr;
		ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), COS_OK);
		// A connected context has a function-table API.
		EXPECT_NE(connection->instance->fpAPI(), nullptr);
		/* Connecting set up the adapter's inter-process lock. */
		const auto *adapter =
			dynamic_cast<const BaseAPIEx_HIDKey *>(connection->instance->baseAPI());
		ASSERT_NE(adapter, nullptr);
		EXPECT_NE(adapter->getLockHandle(), nullptr);

		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		ASSERT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, 0x8 | 0x800 | 0x8000, &info),
			  COS_OK);
		const Bytes &serial = model.settings().serial;
		EXPECT_EQ(0, std::memcmp(info.pbSerialNumber, serial.data(), serial.size()));
		EXPECT_EQ(std::string(info.firmwareVersion), model.settings().firmwareText);
		EXPECT_EQ(info.recordCapacity, 10u);

		// This asks the key for a challenge. The reply holds the eight bytes asked for by the last
		// byte, followed by the status word 90 00.
		const Bytes challenge{ 0x80, 0x50, 0x00, 0x00, 0x00, 0x00, 0x08 };
		unsigned char reply[32];
		unsigned long replyLength = sizeof(reply);
		ASSERT_EQ(COSAPI_SendCommand(connection, nullptr, challenge.data(), challenge.size(),
					     reply, &replyLength),
			  COS_OK);
		ASSERT_EQ(replyLength, 10u) << "eight random bytes and the status word";
		EXPECT_EQ(reply[8], 0x90);
		EXPECT_EQ(reply[9], 0x00);

		// A one-byte label is set directly in the model so that clearing the COS has something to
		// wipe. The empty label afterwards shows that the clear reached the key.
		model.setLabel({ 'L' });
		ASSERT_EQ(COSAPI_FPModule_ClearCOS(connection, nullptr), COS_OK);
		EXPECT_TRUE(model.label().empty());
		EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
	}
	// These checks run after the testbed's scope ends, so they also count anything that happened
	// while the device was torn down.
	EXPECT_EQ(key.hid.violations(), 0u);
	EXPECT_TRUE(key.sim.protocolErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, SkfKeyHid, ::testing::Values(9, 140));

} /* namespace */
