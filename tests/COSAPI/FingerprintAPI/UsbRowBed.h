/* Shared ground of the catalogue-row tests on emulated USB: one device per
 * (vendor, product) at its own address, and the fake-clock sleep check. */
#ifndef TESTS_FINGERPRINTAPI_USBROWBED_H
#define TESTS_FINGERPRINTAPI_USBROWBED_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace rowbed {

inline std::string usbPath(uint8_t address)
{
	char path[32];
	std::snprintf(path, sizeof(path), "0001:%04x:00", address);
	return path;
}

inline bool sleptExactly(const cosapi::test::FakeClock &clock, size_t from, uint64_t ms)
{
	const auto sleeps = clock.sleeps();
	for (size_t i = from; i < sleeps.size(); ++i)
		if (sleeps[i] == ms * 1000)
			return true;
	return false;
}

/* A vendor-class device with the default interface. */
inline cosapi::sim::UsbDeviceDesc vendorClassDevice(uint16_t vendor, uint16_t product,
						    uint8_t address)
{
	return cosapi::sim::UsbDeviceDesc::vendorClass(vendor, product, address);
}

using Addresses = std::map<std::pair<uint16_t, uint16_t>, uint8_t>;

/* Adds a device (described by describe(vendor, product, address)) for
 * every distinct (vendor, product) of the rows, served by the endpoint;
 * returns the address each one got. */
template <class Rows, class Describe, class Endpoint>
Addresses addDevices(cosapi::sim::UsbTestbed &bed, const Rows &rows, Describe describe,
		     Endpoint &endpoint)
{
	Addresses addresses;
	for (const auto &row : rows) {
		const auto key = std::make_pair(row.vendor, row.product);
		if (addresses.count(key))
			continue;
		const uint8_t address = static_cast<uint8_t>(5 + addresses.size());
		addresses[key] = address;
		bed.addDevice(describe(row.vendor, row.product, address), &endpoint);
	}
	return addresses;
}

} /* namespace rowbed */

#endif
