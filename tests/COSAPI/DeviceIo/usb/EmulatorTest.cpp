/* The emulated USB fixture itself, driven through plain libusb calls. */
#include <gtest/gtest.h>

#include <errno.h>
#include <libusb.h>

#include <thread>
#include <vector>

#include "sim/usb/ScriptedUsbDevice.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using cosapi::sim::ScriptedUsbDevice;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;

/* Time-out of transfers whose outcome is due at once: it only guards
 * against a hang, so a loaded machine never decides the verdict. */
constexpr unsigned kDueMs = 10000;

// Each test gets a fresh testbed, destroyed in TearDown. redirected() must hold, meaning plain
// libusb calls reach the emulated bus, or nothing below can run.
class Emulator : public ::testing::Test
{
protected:
	void SetUp() override
	{
		bed = std::make_unique<UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
	}
	void TearDown() override { bed.reset(); }

	libusb_device_handle *openFirst(libusb_context *ctx, uint16_t vid, uint16_t pid)
	{
		return libusb_open_device_with_vid_pid(ctx, vid, pid);
	}

	std::unique_ptr<UsbTestbed> bed;
};

TEST_F(Emulator, BulkRoundTripAndTimedOutInterrupt)
{
	ScriptedUsbDevice side;
	// The scripted device answers each request with its bytes reversed, so sending 1,2,3 reads
	// back 3,2,1.
	side.respondWith([](const ScriptedUsbDevice::Bytes &req) {
		ScriptedUsbDevice::Bytes answer(req.rbegin(), req.rend());
		return answer;
	});
	auto &dev = bed->addDevice(UsbDeviceDesc::vendorClass(0x1234, 0x5678, 5), &side);

	libusb_context *ctx = nullptr;
	ASSERT_EQ(libusb_init(&ctx), 0);
	libusb_device_handle *h = openFirst(ctx, 0x1234, 0x5678);
	ASSERT_NE(h, nullptr);
	// The emulated device sits on bus 1 at the address given to vendorClass, here 5.
	EXPECT_EQ(libusb_get_bus_number(libusb_get_device(h)), 1);
	EXPECT_EQ(libusb_get_device_address(libusb_get_device(h)), 5);
	ASSERT_EQ(libusb_claim_interface(h, 0), 0);

	unsigned char out[3] = { 1, 2, 3 };
	int n = 0;
	ASSERT_EQ(libusb_bulk_transfer(h, 0x02, out, 3, &n, kDueMs), 0);
	EXPECT_EQ(n, 3);
	unsigned char in[64] = {};
	ASSERT_EQ(libusb_bulk_transfer(h, 0x81, in, sizeof(in), &n, kDueMs), 0);
	ASSERT_EQ(n, 3);
	EXPECT_EQ(in[0], 3);
	EXPECT_EQ(in[2], 1);

	// Nothing is queued on endpoint 0x83, so the interrupt read times out after 50 ms and the
	// testbed counts that transfer as discarded.
	EXPECT_EQ(libusb_interrupt_transfer(h, 0x83, in, sizeof(in), &n, 50), LIBUSB_ERROR_TIMEOUT);
	EXPECT_EQ(dev.discarded(), 1u);

	// failNext makes the next transfer on the endpoint fail with the given negative errno. libusb
	// reports -EPIPE as a pipe error and -ENODEV as no device.
	side.failNext(0x02, -EPIPE);
	EXPECT_EQ(libusb_bulk_transfer(h, 0x02, out, 3, &n, kDueMs), LIBUSB_ERROR_PIPE);
	side.failNext(0x02, -ENODEV);
	EXPECT_EQ(libusb_bulk_transfer(h, 0x02, out, 3, &n, kDueMs), LIBUSB_ERROR_NO_DEVICE);

	EXPECT_EQ(libusb_bulk_transfer(h, 0x02, out, 0, &n, kDueMs), 0);
	EXPECT_EQ(n, 0);
	// Only the three-byte write and the zero-length write were recorded, so the two injected
	// failures left no entry.
	ASSERT_EQ(side.received(0x02).size(), 2u);
	EXPECT_TRUE(side.received(0x02)[1].empty());
	libusb_close(h);
	// After libusb_close no client remains open, and the device was opened exactly once.
	EXPECT_TRUE(dev.openClients() == 0u) << dev.openClients() << " open of " << dev.opens();
	EXPECT_EQ(dev.opens(), 1u);
	libusb_exit(ctx);
}

TEST_F(Emulator, DevicesAreListedInTheOrderAdded)
{
	// The addresses are added out of numeric order to show that listing follows insertion order,
	// not address.
	for (uint8_t address : { 9, 4, 7 })
		bed->addDevice(UsbDeviceDesc::vendorClass(0x1234, 0x5678, address));
	libusb_context *ctx = nullptr;
	ASSERT_EQ(libusb_init(&ctx), 0);
	libusb_device **list = nullptr;
	ssize_t n = libusb_get_device_list(ctx, &list);
	ASSERT_EQ(n, 3);
	std::vector<int> addresses;
	for (ssize_t i = 0; i < n; ++i)
		addresses.push_back(libusb_get_device_address(list[i]));
	EXPECT_EQ(addresses, (std::vector<int>{ 9, 4, 7 }));
	libusb_free_device_list(list, 1);
	libusb_exit(ctx);
}

TEST_F(Emulator, UnpluggedDeviceFailsPendingTransfersAndDisappears)
{
	ScriptedUsbDevice side;
	auto &dev = bed->addDevice(UsbDeviceDesc::vendorClass(0x1234, 0x5678, 5), &side);
	libusb_context *ctx = nullptr;
	ASSERT_EQ(libusb_init(&ctx), 0);
	libusb_device_handle *h = openFirst(ctx, 0x1234, 0x5678);
	ASSERT_NE(h, nullptr);
	// The unplug waits until the bulk read has been submitted. Since libusb treats time-out 0 as
	// no limit, only the unplug can end that read.
	std::thread unplugger([&] {
		while (dev.submitted() == 0)
			std::this_thread::yield();
		dev.unplug();
	});
	unsigned char in[8];
	int n = 0;
	EXPECT_EQ(libusb_bulk_transfer(h, 0x81, in, sizeof(in), &n, 0), LIBUSB_ERROR_NO_DEVICE);
	unplugger.join();
	EXPECT_EQ(libusb_bulk_transfer(h, 0x02, in, 1, &n, 100), LIBUSB_ERROR_NO_DEVICE);
	libusb_close(h);
	// Once unplugged, the device is gone from the bus, so a new open by vendor and product id
	// finds nothing.
	EXPECT_EQ(openFirst(ctx, 0x1234, 0x5678), nullptr);
	libusb_exit(ctx);
}

} /* namespace */
