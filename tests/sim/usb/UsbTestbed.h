/* Emulated USB bus for tests, on umockdev.
 *
 * Use from a test binary registered with cosapi_add_test(... UMOCKDEV ...),
 * which runs it under umockdev-wrapper, and link cosapi_sim:
 *
 *     cosapi::sim::UsbTestbed bed;                    // before any libusb call
 *     cosapi::sim::ScriptedUsbDevice module;          // or your own UsbDeviceHandler
 *     auto &dev = bed.addDevice(UsbDeviceDesc::vendorClass(vid, pid, 5), &module);
 *     ... enumerate "0001:0005:00", connect, send through the real libusb ...
 *
 * The handler serves the device's bulk and interrupt endpoints; a device
 * added without a handler can be enumerated but not opened. Every libusb
 * context must be ended, and every device closed, before the testbed goes. */
#ifndef TESTS_SIM_USB_USBTESTBED_H
#define TESTS_SIM_USB_USBTESTBED_H

#include <memory>
#include <vector>

#include "sim/usb/EmulatedUsbDevice.h"
#include "sim/usb/UsbDeviceHandler.h"
#include "sim/usb/UsbDeviceDesc.h"

namespace cosapi {
namespace sim {

class UsbTestbed
{
public:
	UsbTestbed();
	~UsbTestbed();
	UsbTestbed(const UsbTestbed &) = delete;
	UsbTestbed &operator=(const UsbTestbed &) = delete;

	/* True when the process runs under umockdev-wrapper; without it the
	 * testbed cannot redirect libusb. */
	bool redirected() const;

	/* The handler is borrowed and must outlive the testbed. libusb lists
	 * the devices in the order they were added. */
	EmulatedUsbDevice &addDevice(const UsbDeviceDesc &spec, UsbDeviceHandler *handler = nullptr);

private:
	UMockdevTestbed *testbed_;
	std::vector<std::unique_ptr<EmulatedUsbDevice>> devices_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
