/* Description of an emulated USB device: ids, bus position and the
 * interfaces of its single configuration. */
#ifndef TESTS_SIM_USB_USBDEVICESPEC_H
#define TESTS_SIM_USB_USBDEVICESPEC_H

#include <cstdint>
#include <string>
#include <vector>

namespace cosapi {
namespace sim {

/* Endpoint transfer types, as in bmAttributes. */
constexpr uint8_t kUsbBulk = 2;
constexpr uint8_t kUsbInterrupt = 3;

struct UsbEndpointSpec {
	uint8_t address;       /* bit 7 set: IN */
	uint8_t type;          /* kUsbBulk or kUsbInterrupt */
	uint16_t maxPacketSize;
};

/* One alternate setting of an interface. */
struct UsbInterfaceSpec {
	uint8_t number;
	uint8_t alternate;
	uint8_t interfaceClass;
	std::vector<UsbEndpointSpec> endpoints;
};

struct UsbDeviceSpec {
	uint16_t vendorId = 0;
	uint16_t productId = 0;
	uint8_t bus = 1;
	uint8_t address = 2;
	std::vector<UsbInterfaceSpec> interfaces;

	/* A device with one vendor-class (0xFF) interface 0: bulk IN 0x81,
	 * bulk OUT 0x02 and, when asked, interrupt IN 0x83. */
	static UsbDeviceSpec vendorClass(uint16_t vendorId, uint16_t productId, uint8_t address,
					 bool interruptIn = true);

	/* Device descriptor followed by the configuration descriptor with all
	 * interface and endpoint descriptors, as sysfs "descriptors" holds them. */
	std::vector<uint8_t> descriptors() const;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
