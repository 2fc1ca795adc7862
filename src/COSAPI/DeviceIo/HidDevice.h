/* One open HID device: its own libusb context and handle, the interrupt
 * endpoints of its HID interface, the path's shared named mutex and the
 * receive buffer. The interface is claimed only when a transfer shows that
 * the kernel's HID driver still holds it. */
#ifndef COSAPI_DEVICEIO_HIDDEVICE_H
#define COSAPI_DEVICEIO_HIDDEVICE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/Hid.h"
#include "COSAPI/DeviceIo/HidInner.h"
#include "COSAPI/DeviceIo/HidPathLock.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"

namespace cosapi {
namespace hid {

class HidDevice
{
public:
	static constexpr size_t kReceiveSize = HID_RECEIVE_SIZE;
	static constexpr int kSettleMs = 128;

	/* Connect: opens the device whose path ("%04x:%04x:%02x") is given. */
	static DeviceIoRet open(const char *path, std::unique_ptr<HidDevice> &device);
	/* Disconnect: gives the interface back to a detached kernel driver and
	 * closes the device, after an exchange in flight has ended. */
	~HidDevice();
	HidDevice(const HidDevice &) = delete;
	HidDevice &operator=(const HidDevice &) = delete;

	/* Hid_Inner_SendCmd_Ex on this device. */
	DeviceIoRet sendCmd(const _deviceContext *ctx, const unsigned char *input, size_t inputLength,
			    unsigned char *output, size_t *outputLength);

private:
	HidDevice(usbwbf::ContextPtr context, usbwbf::HandlePtr handle, const std::string &path,
		  const HidEndpoints &endpoints, std::unique_ptr<HidPathLock> lock,
		  std::unique_ptr<unsigned char[]> receive);

	/* One write, and after COMMUNICATE_FAIL a claim and one more. */
	DeviceIoRet writeClaimingOnce(const unsigned char *input, size_t length, unsigned timeoutMs);
	DeviceIoRet sendcmd_out(const unsigned char *input, size_t length, unsigned timeoutMs);
	DeviceIoRet sendcmd_in(size_t requested, unsigned timeoutMs);
	DeviceIoRet copyOut(unsigned char *output, size_t *outputLength) const;

	/* Everything below the lock is used only while it is held. */
	usbwbf::ContextPtr m_context;
	usbwbf::HandlePtr m_handle;
	std::unique_ptr<HidPathLock> m_lock;
	const std::string m_path;
	const uint8_t m_interface;
	uint8_t m_kernelDriver = kNoKernelDriver;
	const uint8_t m_in;
	const uint8_t m_out;
	std::unique_ptr<unsigned char[]> m_receive;
	size_t m_receiveLength = 0;
};

} /* namespace hid */
} /* namespace cosapi */

#endif
