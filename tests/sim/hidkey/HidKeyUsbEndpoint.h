/* Plugs a HidKeySim into an emulated HID-class USB device as its endpoint
 * handler, so the real HID transport and libusb reach it: each OUT transfer
 * is one report written, each IN transfer one report read (an idle report
 * when nothing is queued, as the keys send).
 *
 *   HidKeySim hid;
 *   HidKeyUsbEndpoint endpoint(hid);
 *   bed.addDevice(UsbDeviceDesc::hidClass(vid, pid, 5), &endpoint); */
#ifndef TESTS_SIM_HIDKEY_HIDKEYUSBENDPOINT_H
#define TESTS_SIM_HIDKEY_HIDKEYUSBENDPOINT_H

#include "sim/hidkey/HidKeySim.h"
#include "sim/usb/UsbDeviceHandler.h"

namespace cosapi {
namespace sim {

class HidKeyUsbEndpoint : public UsbDeviceHandler
{
public:
	explicit HidKeyUsbEndpoint(HidKeySim &hid) : hid_(hid) {}

	int onOut(uint8_t endpoint, const uint8_t *data, size_t length) override;
	int onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply) override;

private:
	HidKeySim &hid_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
