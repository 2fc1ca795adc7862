/* One open USB mass-storage device of the Bulk-Only transport: its own
 * libusb context and handle, the path's named mutex, the bulk endpoints of
 * its mass-storage interface and the tag counter of its commands.
 *
 * A command is a Command Block Wrapper on bulk OUT, an optional data stage
 * and a Command Status Wrapper on bulk IN. A stalled transfer is cleared
 * and repeated; a wrapper that the device does not take claims the
 * interface (detaching a kernel driver that holds it) and is sent once more. */
#ifndef COSAPI_DEVICEIO_MASSSTORAGELIBUSBDEVICE_H
#define COSAPI_DEVICEIO_MASSSTORAGELIBUSBDEVICE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/MassStorageFrame.h"
#include "COSAPI/DeviceIo/MassStorageLibusbInner.h"
#include "COSAPI/DeviceIo/MassStorageLock.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"

namespace cosapi {
namespace massstorage {

class MassStorageLibusbDevice
{
public:
	/* Connect: opens the device whose path ("%04x:%04x:%02x") is given. */
	static DeviceIoRet open(const char *path, std::unique_ptr<MassStorageLibusbDevice> &device);
	/* Releases the interface (giving a detached kernel driver its
	 * interface back) and closes the device. */
	~MassStorageLibusbDevice();
	MassStorageLibusbDevice(const MassStorageLibusbDevice &) = delete;
	MassStorageLibusbDevice &operator=(const MassStorageLibusbDevice &) = delete;

	DeviceIoRet sendCmd(const _deviceContext *ctx, const unsigned char *input, size_t inputLength,
			    unsigned char *output, size_t *outputLength);

private:
	/* What one command carries through its stages. */
	struct Command {
		uint32_t tag = 0;
		uint8_t lun = 0;
		const uint8_t *commandBlock = nullptr;
		size_t commandLength = 0;
		unsigned timeoutMs = 0;
	};

	MassStorageLibusbDevice(usbwbf::ContextPtr context, usbwbf::HandlePtr handle,
				const std::string &path, const BulkOnlyEndpoints &endpoints);

	uint32_t nextTag() { return m_tag++; }

	/* One bulk transfer, repeated after clearing a stall, at most
	 * kStallAttempts times; returns the libusb result of the last one and
	 * adds the bytes moved by every attempt. busy: an I/O error whose
	 * system error was EBUSY. */
	int bulkTransfer(uint8_t endpoint, uint8_t *data, int length, unsigned timeoutMs,
			 size_t &moved, bool &busy);

	DeviceIoRet MassStorage_Inner_SendCommand_Libusb(const Command &command, uint8_t flags,
							 uint32_t dataLength, uint8_t outEndpoint);
	/* The wrapper stage, claiming the interface and sending once more when
	 * the device does not take it. */
	DeviceIoRet sendWrapper(const Command &command, uint8_t flags, uint32_t dataLength);
	DeviceIoRet MassStorage_Inner_GetStatus_Libusb(const Command &command);
	DeviceIoRet MassStorage_Inner_WriteOutputReport_Libusb(Command &command,
							       const MassStorageFrame &frame);
	DeviceIoRet MassStorage_Inner_ReadInputReport_Libusb(Command &command,
							     unsigned char *output,
							     size_t *outputLength);
	DeviceIoRet MassStorage_Inner_claim_interface();
	DeviceIoRet MassStorage_Inner_release_interface();

	usbwbf::ContextPtr m_context;
	usbwbf::HandlePtr m_handle;
	MassStorageLock m_lock;
	const std::string m_path;
	const uint8_t m_interfaceNumber;
	uint8_t m_kernelDriver; /* interface whose driver was detached, or 255 */
	const uint8_t m_bulkIn;
	const uint8_t m_bulkOut;
	const uint8_t m_defaultLun = 0;
	uint32_t m_tag = 1;
};

} /* namespace massstorage */
} /* namespace cosapi */

#endif
