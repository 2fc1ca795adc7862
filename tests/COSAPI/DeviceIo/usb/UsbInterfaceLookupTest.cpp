/* Setting lookup and endpoint choice over descriptors made in memory. */
#include <gtest/gtest.h>

#include "COSAPI/DeviceIo/UsbInterfaceClaim.h"

namespace {

using namespace cosapi::deviceio;

// Builds an endpoint descriptor with only the address and attributes set. Bit 7 of the address
// marks IN under USB rules, so 0x81 is IN and 0x02 is OUT. The low bits of bmAttributes carry the
// transfer type.
libusb_endpoint_descriptor endpoint(uint8_t address, uint8_t type)
{
	libusb_endpoint_descriptor ep{};
	ep.bEndpointAddress = address;
	ep.bmAttributes = type;
	return ep;
}

// The setting only points at the caller's endpoint array and does not copy it, so the array must
// outlive every use of the returned descriptor. With the defaults, the setting has a null endpoint
// pointer and a count of zero.
libusb_interface_descriptor setting(uint8_t number, uint8_t cls,
				    const libusb_endpoint_descriptor *endpoints = nullptr,
				    uint8_t count = 0)
{
	libusb_interface_descriptor s{};
	s.bInterfaceNumber = number;
	s.bInterfaceClass = cls;
	s.endpoint = endpoints;
	s.bNumEndpoints = count;
	return s;
}

TEST(UsbInterfaceLookup, EndpointChoiceByTypeDirectionAndOrder)
{
	const libusb_endpoint_descriptor eps[] = {
		endpoint(0x81, LIBUSB_TRANSFER_TYPE_INTERRUPT),
		endpoint(0x84, LIBUSB_TRANSFER_TYPE_ISOCHRONOUS),
		endpoint(0x82, LIBUSB_TRANSFER_TYPE_BULK),
		endpoint(0x02, LIBUSB_TRANSFER_TYPE_BULK),
		endpoint(0x83, LIBUSB_TRANSFER_TYPE_INTERRUPT),
		endpoint(0x03, LIBUSB_TRANSFER_TYPE_BULK),
	};
	const libusb_interface_descriptor s = setting(0, 0xFF, eps, 6);

	// Each case pairs a captureless lambda with the address expected first and last among matching
	// endpoints, in array order, and uses 0 when nothing matches.
	const struct {
		const char *what;
		EndpointTest test;
		uint8_t first;
		uint8_t last;
	} cases[] = {
		{ "interrupt IN", [](const libusb_endpoint_descriptor &ep) {
			  return isInterrupt(ep) && isIn(ep); }, 0x81, 0x83 },
		{ "interrupt OUT", [](const libusb_endpoint_descriptor &ep) {
			  return isInterrupt(ep) && !isIn(ep); }, 0, 0 },
		{ "bulk IN", [](const libusb_endpoint_descriptor &ep) {
			  return isBulk(ep) && isIn(ep); }, 0x82, 0x82 },
		{ "bulk OUT", [](const libusb_endpoint_descriptor &ep) {
			  return isBulk(ep) && !isIn(ep); }, 0x02, 0x03 },
		/* Any type but interrupt, as the vendor-class and CCID
		 * transports take their bulk endpoints. */
		{ "not interrupt IN", [](const libusb_endpoint_descriptor &ep) {
			  // The IN endpoints that are not interrupt are the isochronous 0x84 and the bulk
			  // 0x82. The first match is therefore 0x84 and the last is 0x82, even though 0x82 has
			  // the lower address.
			  return !isInterrupt(ep) && isIn(ep); }, 0x84, 0x82 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(firstEndpoint(s, c.test), c.first) << c.what;
		EXPECT_EQ(lastEndpoint(s, c.test), c.last) << c.what;
	}
	// A setting with no endpoints yields 0 even for a test that accepts everything.
	EXPECT_EQ(firstEndpoint(setting(0, 0xFF), [](const libusb_endpoint_descriptor &) {
			  return true; }), 0);

	/* A pair once chosen (by an earlier setting) is kept. */
	uint8_t in = 0, out = 0;
	// Starting from 0 and 0, the first non-interrupt endpoint in each direction is picked: 0x84
	// for IN and 0x02 for OUT.
	chooseInOut(s, isNotInterrupt, in, out);
	EXPECT_EQ(in, 0x84);
	EXPECT_EQ(out, 0x02);
	in = 0x85;
	out = 0;
	// The call starts with in already at 0x85, and that value is expected to stay. The interrupt
	// IN endpoint 0x81 does not replace it, and out stays 0.
	chooseInOut(s, isInterrupt, in, out);
	EXPECT_EQ(in, 0x85);
	EXPECT_EQ(out, 0);
}

TEST(UsbInterfaceLookup, FirstSettingAcrossInterfacesAndAlternates)
{
	const libusb_interface_descriptor hid[] = { setting(0, 0x03) };
	const libusb_interface_descriptor storage[] = { setting(1, 0x03), setting(1, 0x08),
							setting(1, 0x08) };
	const libusb_interface_descriptor later[] = { setting(2, 0x08) };
	libusb_interface interfaces[3]{};
	interfaces[0].altsetting = hid;
	interfaces[0].num_altsetting = 1;
	interfaces[1].altsetting = storage;
	interfaces[1].num_altsetting = 3;
	interfaces[2].altsetting = later;
	interfaces[2].num_altsetting = 1;
	libusb_config_descriptor config{};
	config.bNumInterfaces = 3;
	config.interface = interfaces;

	const auto isStorage = [](const libusb_interface_descriptor &s) {
		return s.bInterfaceClass == 0x08;
	};
	// The first setting of interface 1 has class 0x03 and is skipped. The match at storage[1] is
	// returned, ahead of the later one at storage[2] and the one on interface 2.
	EXPECT_EQ(firstSetting(config, isStorage), &storage[1]);
	// This overload searches the alternates of a single interface, which here holds only the HID
	// setting.
	EXPECT_EQ(firstSetting(interfaces[0], isStorage), nullptr);
	EXPECT_EQ(firstSetting(config, [](const libusb_interface_descriptor &s) {
			  return s.bInterfaceClass == 0x0B; }), nullptr);
	/* A configuration without its interface array has nothing to find. */
	config.interface = nullptr;
	EXPECT_EQ(firstSetting(config, isStorage), nullptr);
}

} /* namespace */
