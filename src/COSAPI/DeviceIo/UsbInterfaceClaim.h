/* Claiming a USB interface that a kernel driver may hold, and giving it
 * back on release; shared by the transports that detach kernel drivers. */
#ifndef COSAPI_DEVICEIO_USBINTERFACECLAIM_H
#define COSAPI_DEVICEIO_USBINTERFACECLAIM_H

#include <libusb.h>

#include <cstdint>

namespace cosapi {
namespace deviceio {

/* Marker value: no kernel driver was detached. */
constexpr uint8_t kNoDetachedDriver = 255;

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
