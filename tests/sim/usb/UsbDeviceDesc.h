/* Description of an emulated USB device: ids, bus position and the
 * interfaces of its single configuration. */
#ifndef TESTS_SIM_USB_USBDEVICEDESC_H
#define TESTS_SIM_USB_USBDEVICEDESC_H

#include <cstdint>
#include <string>
#include <vector>

namespace cosapi {
namespace sim {

/* Endpoint transfer types, as in bmAttributes. */
constexpr uint8_t kUsbBulk = 2;
constexpr uint8_t kUsbInterrupt = 3;

struct UsbEndpointDesc {
	uint8_t address;       /* bit 7 set: IN */
	uint8_t type;          /* kUsbBulk or kUsbInterrupt */
	uint16_t maxPacketSize;
};

/* One alternate setting of an interface. */
struct UsbInterfaceDesc {
	uint8_t number;
	uint8_t alternate;
	uint8_t interfaceClass;
	std::vector<UsbEndpointDesc> endpoints;
	/* iInterface: index into UsbDeviceDesc::strings (1 = the first), 0 for none. */
	uint8_t stringIndex = 0;
	/* A kernel driver holds the interface until the host detaches it: a
	 * claim, or a transfer on its endpoints, meanwhile is refused as busy. */
	bool kernelDriver = false;
	/* bInterfaceSubClass and bInterfaceProtocol. */
	uint8_t subClass = 0;
	uint8_t protocol = 0;
};

struct UsbDeviceDesc {
	uint16_t vendorId = 0;
	uint16_t productId = 0;
	uint8_t bus = 1;
	uint8_t address = 2;
	std::vector<UsbInterfaceDesc> interfaces;
	/* String descriptors 1, 2, ... (US English); answered on the control
	 * endpoint, so only a device with a handler serves them. */
	std::vector<std::string> strings;

	/* A device with one vendor-class (0xFF) interface 0: bulk IN 0x81,
	 * bulk OUT 0x02 and, when asked, interrupt IN 0x83. */
	static UsbDeviceDesc vendorClass(uint16_t vendorId, uint16_t productId, uint8_t address,
					 bool interruptIn = true);
	/* A smart-card reader (interface class 0x0B) on interface 0: bulk IN
	 * 0x81, bulk OUT 0x02, interrupt IN 0x83 and, when the name is not
	 * empty, the name as its interface string. */
	static UsbDeviceDesc ccidReader(uint16_t vendorId, uint16_t productId, uint8_t address,
					const std::string &interfaceName);

	/* A device with one HID-class (3) interface 0: interrupt IN 0x81 and
	 * interrupt OUT 0x02 with 64-byte packets. */
	static UsbDeviceDesc hidClass(uint16_t vendorId, uint16_t productId, uint8_t address);

	/* Device descriptor followed by the configuration descriptor with all
	 * interface and endpoint descriptors, as sysfs "descriptors" holds them. */
	std::vector<uint8_t> descriptors() const;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
