/*
 * Builds device descriptions for the emulator and encodes them into the raw bytes a host reads: an
 * 18-byte device descriptor, then one configuration descriptor whose interface and endpoint
 * descriptors follow in the order of the interfaces vector.
 */
#include "sim/usb/UsbDeviceDesc.h"

#include <set>

namespace cosapi {
namespace sim {

namespace {

// Little-endian: 0x0200 becomes 00 02.
void le16(std::vector<uint8_t> &out, uint16_t value)
{
	out.push_back(static_cast<uint8_t>(value & 0xFF));
	out.push_back(static_cast<uint8_t>(value >> 8));
}

} /* namespace */

UsbDeviceDesc UsbDeviceDesc::vendorClass(uint16_t vendorId, uint16_t productId, uint8_t address,
					 bool interruptIn)
{
	UsbDeviceDesc spec;
	spec.vendorId = vendorId;
	spec.productId = productId;
	spec.address = address;
	UsbInterfaceDesc intf{ 0, 0, 0xFF, { { 0x81, kUsbBulk, 512 }, { 0x02, kUsbBulk, 512 } } };
	if (interruptIn)
		intf.endpoints.push_back({ 0x83, kUsbInterrupt, 64 });
	spec.interfaces.push_back(intf);
	return spec;
}

UsbDeviceDesc UsbDeviceDesc::ccidReader(uint16_t vendorId, uint16_t productId, uint8_t address,
					const std::string &interfaceName)
{
	UsbDeviceDesc spec;
	spec.vendorId = vendorId;
	spec.productId = productId;
	spec.address = address;
	UsbInterfaceDesc intf{ 0, 0, 0x0B,
			       { { 0x81, kUsbBulk, 64 }, { 0x02, kUsbBulk, 64 },
				 { 0x83, kUsbInterrupt, 8 } } };
	// The name becomes string 1, the first entry of strings, since string indexes start at 1.
	if (!interfaceName.empty()) {
		spec.strings.push_back(interfaceName);
		intf.stringIndex = 1;
	}
	spec.interfaces.push_back(intf);
	return spec;
}

UsbDeviceDesc UsbDeviceDesc::hidClass(uint16_t vendorId, uint16_t productId, uint8_t address)
{
	UsbDeviceDesc spec;
	spec.vendorId = vendorId;
	spec.productId = productId;
	spec.address = address;
	spec.interfaces.push_back(
		{ 0, 0, 0x03, { { 0x81, kUsbInterrupt, 64 }, { 0x02, kUsbInterrupt, 64 } } });
	return spec;
}

std::vector<uint8_t> UsbDeviceDesc::descriptors() const
{
	std::vector<uint8_t> out = { 18, 1 };
	le16(out, 0x0200);            /* bcdUSB */
	out.insert(out.end(), { 0, 0, 0, 64 });
	le16(out, vendorId);
	le16(out, productId);
	le16(out, 0x0100);            /* bcdDevice */
	// No manufacturer, product or serial strings, and one configuration.
	out.insert(out.end(), { 0, 0, 0, 1 });

	// Interfaces sharing a number, that is other alternates, count once in bNumInterfaces, while
	// wTotalLength counts all of them: vendorClass with interrupt IN gives 9 + 9 + 3 * 7 = 39.
	std::set<uint8_t> numbers;
	size_t total = 9;
	for (const UsbInterfaceDesc &intf : interfaces) {
		numbers.insert(intf.number);
		total += 9 + 7 * intf.endpoints.size();
	}
	out.insert(out.end(), { 9, 2 });
	le16(out, static_cast<uint16_t>(total));
	// Configuration value 1, no string, attributes 0x80 and bMaxPower 50, which is 100 mA in 2 mA
	// units.
	out.insert(out.end(), { static_cast<uint8_t>(numbers.size()), 1, 0, 0x80, 50 });
	for (const UsbInterfaceDesc &intf : interfaces) {
		out.insert(out.end(), { 9, 4, intf.number, intf.alternate,
					static_cast<uint8_t>(intf.endpoints.size()), intf.interfaceClass,
					intf.subClass, intf.protocol, intf.stringIndex });
		for (const UsbEndpointDesc &ep : intf.endpoints) {
			out.insert(out.end(), { 7, 5, ep.address, ep.type });
			le16(out, ep.maxPacketSize);
			// bInterval: 1 for interrupt endpoints, 0 for bulk.
			out.push_back(ep.type == kUsbInterrupt ? 1 : 0);
		}
	}
	return out;
}

} /* namespace sim */
} /* namespace cosapi */
