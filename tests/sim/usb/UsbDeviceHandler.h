/* The device side of an emulated USB device: what its endpoints do with the
 * transfers the host submits. */
#ifndef TESTS_SIM_USB_USBDEVICEHANDLER_H
#define TESTS_SIM_USB_USBDEVICEHANDLER_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cosapi {
namespace sim {

/* Implemented by a device simulator and handed to UsbTestbed::addDevice.
 *
 * Every call comes from umockdev's own thread with the emulator's lock held:
 * answer at once, never block, and never call back into EmulatedUsbDevice.
 * Return 0 to complete the transfer, kPending to leave it waiting (it is
 * offered again after every completed transfer and on
 * EmulatedUsbDevice::wake()), or a negative errno that becomes the transfer's
 * status: -EPIPE is a stalled endpoint (LIBUSB_ERROR_PIPE), -ENODEV a device
 * that went away (LIBUSB_ERROR_NO_DEVICE), -EOVERFLOW a device that sent more
 * than the transfer holds (LIBUSB_ERROR_OVERFLOW), -EPROTO a bus error
 * (LIBUSB_ERROR_IO). */
class UsbDeviceHandler
{
public:
	static constexpr int kPending = 1;

	virtual ~UsbDeviceHandler() = default;

	/* The host sent length bytes to OUT endpoint `endpoint`. */
	virtual int onOut(uint8_t endpoint, const uint8_t *data, size_t length) = 0;
	/* The same for a device that may take only the first `accepted` bytes:
	 * the transfer then ends short, without error. By default it takes all
	 * of them. */
	virtual int onOutPartial(uint8_t endpoint, const uint8_t *data, size_t length,
				 size_t &accepted)
	{
		accepted = length;
		return onOut(endpoint, data, length);
	}
	/* The host reads up to capacity bytes from IN endpoint `endpoint`;
	 * put the answer into reply (at most capacity bytes). */
	virtual int onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply) = 0;
	/* The host cleared a halt (stall) on the endpoint. */
	virtual void onClearHalt(uint8_t endpoint) { (void)endpoint; }
	/* A control request on endpoint 0 that the emulated device does not
	 * answer itself (it answers string descriptor requests from its spec).
	 * setup is the 8-byte setup packet, data the OUT data stage; put an IN
	 * data stage into reply. Answered at once: kPending is not allowed. The
	 * default stalls. */
	virtual int onControl(const uint8_t *setup, const uint8_t *data, size_t length,
			      std::vector<uint8_t> &reply)
	{
		(void)setup;
		(void)data;
		(void)length;
		(void)reply;
		return -EPIPE;
	}
};

} /* namespace sim */
} /* namespace cosapi */

#endif
