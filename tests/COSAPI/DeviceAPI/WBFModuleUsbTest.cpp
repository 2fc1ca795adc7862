/* The match-on-chip WBF module device API end to end: the real dispatcher,
 * the vendor-class USB transport and the real libusb, against an emulated
 * USB device whose endpoints are served by the module simulator. */
#include <gtest/gtest.h>

#include <openssl/rand.h>

#include <cstdio>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "WBFModuleFixture.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using namespace devapitest;
using cosapi::sim::FpUsbEndpoint;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;

/* The base vendor-class kind and its (maker, 0x0201) module. */
constexpr uint32_t kUsbWbfKind = 30;

// Drives one whole session over the emulated bus: connect through the I/O layer, start the module,
// read its information, arm the channel with a random 16-byte key, then send an encrypted LED
// command and check a signature against the simulated module's public key.
TEST(WBFModuleOverUsb, StartArmAndDriveTheModule)
{
	cosapi::test::FakeClock clock;
	FpModuleSim sim(FpModuleSim::Link::Usb);
	FpDeviceModel model(sim);
	model.setIdentity(channelModule());
	FpUsbEndpoint endpoint(sim);
	// The host wraps keys under the public key in these settings, so they are built from this
	// model, whose private key unwraps them.
	FPModuleDevSettings::install(settingsFor(model));
	{
		UsbTestbed bed;
		// Without the redirected libusb no emulated device is reachable, so the test stops here.
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		auto &usb = bed.addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, 0x0201, 5),
					  &endpoint);

		DevEnumRecord record;
		std::memset(&record, 0, sizeof(record));
		record.devType = kUsbWbfKind;
		std::snprintf(record.path, sizeof(record.path), "0001:0005:00");
		DevHandle *handle = nullptr;
		ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);

		BaseAPIEx_WBFKey adapter;
		DevAPI_WBFMOCFPModule api(&adapter, kCosType);
		ASSERT_EQ(api.initdevice(handle, nullptr,
					 reinterpret_cast<const unsigned char *>(record.path),
					 sizeof(record.path)),
			  COS_OK);

		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		// The mask combines several information bits, among them 0x20000, 0x40000 and 0x200000, so
		// one call fills every field checked below.
		ASSERT_EQ(api.getDeviceInfo(handle, nullptr, 0x361800, &info), COS_OK);
		EXPECT_EQ(info.recordCapacity, 100u);
		EXPECT_EQ(info.firstRecordIndex, 2u);
		EXPECT_EQ(info.moduleValueA, 7u);
		EXPECT_EQ(info.productId, 0x1234u);
		EXPECT_EQ(info.chipId[19], 0xD3);
		EXPECT_EQ(info.chipId[20], 0xFF);

		Bytes key(16);
		ASSERT_EQ(RAND_bytes(key.data(), 16), 1);
		ASSERT_EQ(api.setCommCryptKey(handle, nullptr, key.data(), key.size()), COS_OK);
		ASSERT_TRUE(model.state().key.has_value());
		// The model stores the key it unwrapped, so equality shows the wrapped key reached the
		// module intact.
		EXPECT_EQ(*model.state().key, key);

		ASSERT_EQ(api.controlLED(handle, nullptr, 0, 1), COS_OK);
		EXPECT_TRUE(model.state().ledOn);
		EXPECT_TRUE(sim.requests().back().encrypted);

		const Bytes message = ascii("over the bus");
		unsigned char signature[64];
		size_t length = sizeof(signature);
		ASSERT_EQ(api.signWithSM2(handle, nullptr, message.data(), message.size(), signature,
					  &length),
			  COS_OK);
		const Bytes &pub = model.keyPair().publicKey();
		// No signer ID is passed (null, 0), and the check uses the model's public key, so it
		// passes only for a signature made with the module's private key.
		EXPECT_EQ(CommUtil_sm2_verify_signature(pub.data(), pub.size(), nullptr, 0,
							message.data(), message.size(), signature,
							length),
			  COMMUTIL_OK);

		/* Autosuspend moves no bytes on the bus. */
		const size_t submitted = usb.submitted();
		ASSERT_EQ(api.setUSBSelectiveSuspend(handle, nullptr, 800), COS_OK);
		// The count of submitted transfers is unchanged across the call.
		EXPECT_EQ(usb.submitted(), submitted);

		EXPECT_EQ(api.uninitdevice(handle, nullptr), COS_OK);
		// Closing the device leaves no libusb client open on the emulated device.
		EXPECT_EQ(usb.openClients(), 0u);
		EXPECT_TRUE(sim.protocolErrors().empty());
	}
	// Restores the defaults so later tests do not wrap keys for this model.
	FPModuleDevSettings::restoreDefaults();
}

} /* namespace */
