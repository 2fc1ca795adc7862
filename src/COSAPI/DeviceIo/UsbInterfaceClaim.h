/* The interface work every libusb transport does the same way: finding the
 * alternate settings of a device's first configuration, choosing endpoints
 * from a setting, and claiming an interface that a kernel driver may hold
 * (giving it back on release). */
#ifndef COSAPI_DEVICEIO_USBINTERFACECLAIM_H
#define COSAPI_DEVICEIO_USBINTERFACECLAIM_H

#include <libusb.h>

#include <cstdint>

#include "COSAPI/DeviceIo/DeviceIoRet.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"

namespace cosapi {
namespace deviceio {

/* Marker value: no kernel driver was detached. */
constexpr uint8_t kNoDetachedDriver = 255;

/* ---- interface lookup ---- */

/* The first alternate setting of the interface that accept takes, or null. */
template<typename Accept>
const libusb_interface_descriptor *firstSetting(const libusb_interface &intf, Accept accept)
{
	for (int a = 0; a < intf.num_altsetting; ++a)
		if (accept(intf.altsetting[a]))
			return &intf.altsetting[a];
	return nullptr;
}

/* The same over the configuration: the first interface that has one. */
template<typename Accept>
const libusb_interface_descriptor *firstSetting(const libusb_config_descriptor &config,
						Accept accept)
{
	for (int n = 0; n < config.bNumInterfaces && config.interface; ++n)
		if (const libusb_interface_descriptor *setting =
			    firstSetting(config.interface[n], accept))
			return setting;
	return nullptr;
}

/* The device descriptor and the first configuration; a libusb failure goes
 * through convert, a configuration without interfaces is ENUM_FAIL. */
DeviceIoRet readDescriptors(libusb_device *device, DeviceIoRet (*convert)(int libusbResult),
			    libusb_device_descriptor &descriptor, usbwbf::ConfigPtr &config);

/* Path matching: reads the descriptors and, per interface of the first
 * configuration, hands the first alternate setting that accept takes to
 * take(descriptor, setting). ENUM_FAIL when no setting was taken. */
template<typename Accept, typename Take>
DeviceIoRet matchSettings(libusb_device *device, DeviceIoRet (*convert)(int libusbResult),
			  Accept accept, Take take)
{
	libusb_device_descriptor descriptor;
	usbwbf::ConfigPtr config;
	DeviceIoRet ret = readDescriptors(device, convert, descriptor, config);
	if (ret != DEVIO_OK)
		return ret;
	bool matched = false;
	for (int i = 0; i < config->bNumInterfaces; ++i) {
		/* One setting per interface. */
		if (const libusb_interface_descriptor *setting =
			    firstSetting(config->interface[i], accept)) {
			matched = true;
			take(descriptor, *setting);
		}
	}
	return matched ? DEVIO_OK : DEVIO_ENUM_FAIL;
}

/* ---- endpoint choice ---- */

using EndpointTest = bool (*)(const libusb_endpoint_descriptor &endpoint);

bool isInterrupt(const libusb_endpoint_descriptor &endpoint);
bool isBulk(const libusb_endpoint_descriptor &endpoint);
bool isIn(const libusb_endpoint_descriptor &endpoint);
/* Any transfer type but interrupt, which some transports take as bulk. */
bool isNotInterrupt(const libusb_endpoint_descriptor &endpoint);

/* The address of the first (last) endpoint of the setting that wanted
 * takes, or 0 when there is none. */
uint8_t firstEndpoint(const libusb_interface_descriptor &setting, EndpointTest wanted);
uint8_t lastEndpoint(const libusb_interface_descriptor &setting, EndpointTest wanted);

/* The pair of a transport: in and out, where still 0, get the first IN and
 * the first OUT endpoint of the setting that ofType takes. */
void chooseInOut(const libusb_interface_descriptor &setting, EndpointTest ofType, uint8_t &in,
		 uint8_t &out);

/* ---- claim ---- */

/* Claims the interface; when a kernel driver holds it, detaches the driver,
 * records the interface in marker and claims again. A marker set by an
 * earlier claim stays until the release uses it: the driver it names is
 * still owed its interface. Returns the libusb result. */
int claimInterfaceDetaching(libusb_device_handle *handle, uint8_t interfaceNumber,
			    uint8_t &marker);

/* Releases the interface and re-attaches the driver recorded in marker. */
int releaseInterfaceReattaching(libusb_device_handle *handle, uint8_t interfaceNumber,
				uint8_t &marker);

} /* namespace deviceio */
} /* namespace cosapi */

#endif
