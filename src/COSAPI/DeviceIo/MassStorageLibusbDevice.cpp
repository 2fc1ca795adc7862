/*
 * Runs each Bulk-Only command under the device's named mutex in a fixed order: sendCmd checks the
 * frame and draws a tag, sendWrapper puts the command wrapper on bulk OUT, the write or read path
 * moves the data, and statusOf judges the status wrapper against that tag. Every transfer goes
 * through bulkTransfer, which clears stalls, resumes after bytes already moved and flags EBUSY
 * separately from other I/O errors. open must succeed before any command. The destructor takes the
 * same mutex, so it waits for a command under way before it releases the interface.
 */
#include "COSAPI/DeviceIo/MassStorageLibusbDevice.h"

#include <errno.h>

#include <algorithm>
#include <climits>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DEVComm.h"
#include "COSAPI/DeviceIo/HidInner.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/MassStorageWire.h"

namespace cosapi {
namespace massstorage {

namespace {

/* The status wrapper's verdict on the command with the tag. */
DeviceIoRet statusOf(const uint8_t *wrapper, size_t length, uint32_t tag)
{
	// A wrapper too short to reach the status byte is refused here, before its tag is even
	// compared.
	ByteReader reader(wrapper, length);
	uint32_t replyTag = 0;
	uint32_t residue = 0;
	uint8_t status = 0;
	/* The signature is not checked; the tag ties the status to the command.
	 * The residue is not used: a read delivers exactly the length asked. */
	if (!reader.skip(kCswTagOffset) || !reader.le32(replyTag) || !reader.le32(residue) ||
	    !reader.u8(status))
		return DEVIO_RECEIVE_DATA_INVALID;
	// Tags rise by one per command, so a status left over from an earlier command carries another
	// tag and is refused.
	if (replyTag != tag)
		return DEVIO_RECEIVE_DATA_INVALID;
	if (status == kCswPassed)
		return DEVIO_OK;
	if (status == kCswFailed)
		return DEVIO_COMMAND_INVALID;
	return DEVIO_COMMUNICATE_FAIL; /* phase error or worse */
}

} /* namespace */

DeviceIoRet MassStorageLibusbDevice::open(const char *path,
					  std::unique_ptr<MassStorageLibusbDevice> &device)
{
	if (!path || !*path)
		return DEVIO_ARGUMENTBAD;

	libusb_context *rawContext = nullptr;
	int rc = libusb_init(&rawContext);
	if (rc != LIBUSB_SUCCESS)
		return MassStorage_Inner_Ret_Libusb2DeviceIo(rc);
	usbwbf::ContextPtr context(rawContext);
	libusb_device **rawList = nullptr;
	const ssize_t devices = libusb_get_device_list(context.get(), &rawList);
	if (devices < 0)
		return DEVIO_ENUM_FAIL;
	usbwbf::DeviceListPtr list(rawList);

	// MassStorage_Inner_ComparePath_Libusb both tests the path and fills in the endpoints, so the
	// endpoints used below belong to the device that matched.
	for (ssize_t i = 0; i < devices; ++i) {
		BulkOnlyEndpoints endpoints;
		if (MassStorage_Inner_ComparePath_Libusb(rawList[i], path, endpoints) != DEVIO_OK)
			continue;
		libusb_device_handle *rawHandle = nullptr;
		rc = libusb_open(rawList[i], &rawHandle);
		// A device that libusb cannot open on this platform is passed over, and the search goes on
		// to the next match.
		if (rc == LIBUSB_ERROR_NOT_SUPPORTED)
			continue;
		// Any other open failure ends the search at once with the mapped libusb code.
		if (rc != LIBUSB_SUCCESS)
			return MassStorage_Inner_Ret_Libusb2DeviceIo(rc);
		usbwbf::HandlePtr handle(rawHandle);
		/* The handle holds its own reference to the device; the list goes
		 * before the context can. */
		list.reset();

		std::unique_ptr<MassStorageLibusbDevice> made(new (std::nothrow) MassStorageLibusbDevice(
			std::move(context), std::move(handle), path, endpoints));
		if (!made)
			return DEVIO_HOST_MEMORY;
		/* Give the device time to settle before its first command. */
		CommUtilRet slept = CommUtil_Sleep(kSettleMs);
		if (slept != COMMUTIL_OK)
			return DEVComm_CommUtilRetConvert(slept);
		// The named mutex is keyed by the path, so two records opened on the same path take turns
		// with their commands.
		DeviceIoRet locked = made->m_lock.init(path);
		if (locked != DEVIO_OK)
			return locked;
		device = std::move(made);
		return DEVIO_OK;
	}
	// Reached when no device matched the path, or when every match was passed over as not
	// supported.
	return DEVIO_UNKOWN;
}

// m_kernelDriver starts at kNoDetachedDriver and is handed to both the claim and the release
// calls, which share it.
MassStorageLibusbDevice::MassStorageLibusbDevice(usbwbf::ContextPtr context,
						 usbwbf::HandlePtr handle, const std::string &path,
						 const BulkOnlyEndpoints &endpoints)
	: m_context(std::move(context)), m_handle(std::move(handle)), m_path(path),
	  m_interfaceNumber(endpoints.interfaceNumber), m_kernelDriver(kNoDetachedDriver),
	  m_bulkIn(endpoints.bulkIn), m_bulkOut(endpoints.bulkOut)
{
}

// The handle is released and reset inside the guard, and the context only after the guard's scope
// ends, so the handle never outlives its context.
MassStorageLibusbDevice::~MassStorageLibusbDevice()
{
	{
		/* A command still under way on another thread ends first. */
		MassStorageLock::Guard guard(m_lock);
		if (m_handle) {
			(void)MassStorage_Inner_release_interface();
			m_handle.reset();
		}
	}
	m_context.reset();
}

DeviceIoRet MassStorageLibusbDevice::MassStorage_Inner_claim_interface()
{
	return hid::Hid_Inner_claim_interface(m_handle.get(), m_interfaceNumber, m_kernelDriver);
}

DeviceIoRet MassStorageLibusbDevice::MassStorage_Inner_release_interface()
{
	return hid::Hid_Inner_release_interface(m_handle.get(), m_interfaceNumber, m_kernelDriver);
}

DeviceIoRet MassStorageLibusbDevice::sendCmd(const _deviceContext *ctx, const unsigned char *input,
					     size_t inputLength, unsigned char *output,
					     size_t *outputLength)
{
	// Unlike the SCSI generic transport, output and outputLength are required in both modes, even
	// for a write.
	if (!input || !output || !outputLength)
		return DEVIO_ARGUMENTBAD;
	MassStorageLock::Guard guard(m_lock);
	if (guard.result() != DEVIO_OK)
		return guard.result();
	if (!ctx)
		return DEVIO_CALL_NOT_SUPPORTED;

	Command command;
	command.timeoutMs =
		static_cast<unsigned>(std::min<uint64_t>(MassStorageFrame::timeoutMs(*ctx), UINT_MAX));
	// Only the low byte of the context's LUN is used; for example, 0x102 becomes LUN 2.
	command.lun = ctx->hasLun ? static_cast<uint8_t>(ctx->lun & 0xFF) : m_defaultLun;

	if (ctx->mode != DEVIO_MODE_WRITE_ONLY && ctx->mode != DEVIO_MODE_READ_ONLY)
		return DEVIO_CALL_NOT_SUPPORTED;
	/* Refused before anything is sent: a frame shorter than its n, a
	 * command block the wrapper cannot carry, or data beyond what one
	 * transfer (and the wrapper's 32-bit length) can describe. */
	MassStorageFrame frame;
	// A zero-length command block is refused here because the wrapper must carry at least one
	// byte.
	if (!frame.parse(input, inputLength) || frame.commandLength() == 0 ||
	    frame.commandLength() > kMaxCommandBlock)
		return DEVIO_ARGUMENTBAD;
	command.commandBlock = frame.commandBlock();
	command.commandLength = frame.commandLength();

	if (ctx->mode == DEVIO_MODE_WRITE_ONLY) {
		// The bound is INT_MAX because bulkTransfer takes its length as an int.
		if (frame.dataLength() > static_cast<size_t>(INT_MAX))
			return DEVIO_ARGUMENTBAD;
		// The tag is drawn only after every check passes, so a refused call uses up no tag.
		command.tag = nextTag();
		return MassStorage_Inner_WriteOutputReport_Libusb(command, frame);
	}
	// The read buffer holds kCswSize more bytes than the output, so the cap keeps length +
	// kCswSize within an int.
	if (frame.dataLength() != 0 || *outputLength > static_cast<size_t>(INT_MAX) - kCswSize)
		return DEVIO_ARGUMENTBAD;
	command.tag = nextTag();
	return MassStorage_Inner_ReadInputReport_Libusb(command, output, outputLength);
}

int MassStorageLibusbDevice::bulkTransfer(uint8_t endpoint, uint8_t *data, int length,
					  unsigned timeoutMs, size_t &moved, bool &busy)
{
	moved = 0;
	busy = false;
	int rc = LIBUSB_ERROR_PIPE;
	for (int attempt = 1; attempt <= kStallAttempts; ++attempt) {
		// The halt is cleared only between attempts; the first try goes straight out.
		if (attempt > 1)
			(void)libusb_clear_halt(m_handle.get(), endpoint);
		int transferred = 0;
		// errno is reset so that an EBUSY left over from an earlier call cannot mark this attempt
		// busy.
		errno = 0;
		// A retry resumes after the bytes already moved: with length 64 and 20 bytes moved before
		// a stall, it asks for the other 44 at data + 20.
		rc = libusb_bulk_transfer(m_handle.get(), endpoint, data + moved,
					  length - static_cast<int>(moved), &transferred, timeoutMs);
		const int error = errno;
		if (transferred > 0)
			moved += static_cast<size_t>(transferred);
		if (rc == LIBUSB_ERROR_IO && error == EBUSY)
			busy = true;
		// Only a stall repeats the transfer; success, a timeout and every other error return at
		// once.
		if (rc != LIBUSB_ERROR_PIPE)
			break;
	}
	// If every attempt stalls, LIBUSB_ERROR_PIPE is what the caller sees.
	return rc;
}

DeviceIoRet MassStorageLibusbDevice::MassStorage_Inner_SendCommand_Libusb(const Command &command,
									  uint8_t flags,
									  uint32_t dataLength,
									  uint8_t outEndpoint)
{
	// outEndpoint must be an OUT address, with the direction bit clear.
	if (!command.commandBlock || (outEndpoint & LIBUSB_ENDPOINT_IN) ||
	    command.commandLength == 0 || command.commandLength > kMaxCommandBlock)
		return DEVIO_ARGUMENTBAD;

	// The wrapper is signature, tag, data length, flags, LUN, command length and command block,
	// zero-filled to kMaxCommandBlock, so it always has one fixed size and the writes below cannot
	// run short.
	uint8_t wrapper[kCbwSize];
	ByteWriter out(wrapper, sizeof(wrapper));
	(void)out.bytes(kCbwSignature, sizeof(kCbwSignature));
	(void)out.le32(command.tag);
	(void)out.le32(dataLength);
	(void)out.u8(flags);
	(void)out.u8(command.lun);
	(void)out.u8(static_cast<uint8_t>(command.commandLength));
	(void)out.bytes(command.commandBlock, command.commandLength);
	(void)out.fill(0, kMaxCommandBlock - command.commandLength);

	size_t moved = 0;
	bool busy = false;
	const int rc = bulkTransfer(outEndpoint, wrapper, static_cast<int>(sizeof(wrapper)),
				    command.timeoutMs, moved, busy);
	// A transfer that ends without error but moves fewer bytes counts as a communication failure,
	// which makes sendWrapper claim the interface and send again.
	if (rc == LIBUSB_SUCCESS)
		return moved == sizeof(wrapper) ? DEVIO_OK : DEVIO_COMMUNICATE_FAIL;
	if (busy)
		return DEVIO_DEV_BUSY;
	return MassStorage_Inner_Ret_Libusb2DeviceIo(rc);
}

DeviceIoRet MassStorageLibusbDevice::sendWrapper(const Command &command, uint8_t flags,
						 uint32_t dataLength)
{
	DeviceIoRet result =
		MassStorage_Inner_SendCommand_Libusb(command, flags, dataLength, m_bulkOut);
	if (result == DEVIO_COMMUNICATE_FAIL || result == DEVIO_DEV_BUSY) {
		/* The interface is claimed lazily, when the device does not take
		 * a wrapper: a kernel driver may hold it. */
		(void)MassStorage_Inner_claim_interface();
		// There is only one retry, and its result is returned whatever the claim reported.
		result = MassStorage_Inner_SendCommand_Libusb(command, flags, dataLength, m_bulkOut);
	}
	return result;
}

DeviceIoRet MassStorageLibusbDevice::MassStorage_Inner_GetStatus_Libusb(const Command &command)
{
	uint8_t wrapper[kCswSize] = {};
	size_t moved = 0;
	bool busy = false;
	const int rc = bulkTransfer(m_bulkIn, wrapper, static_cast<int>(sizeof(wrapper)),
				    command.timeoutMs, moved, busy);
	// Any libusb failure here, including a timeout, becomes DEVIO_COMMUNICATE_FAIL unless the
	// transfer was busy.
	if (rc != LIBUSB_SUCCESS)
		return busy ? DEVIO_DEV_BUSY : DEVIO_COMMUNICATE_FAIL;
	// moved may fall short of kCswSize, and statusOf then refuses the wrapper.
	return statusOf(wrapper, moved, command.tag);
}

DeviceIoRet MassStorageLibusbDevice::MassStorage_Inner_WriteOutputReport_Libusb(
	Command &command, const MassStorageFrame &frame)
{
	const size_t length = frame.dataLength();
	/* libusb takes a mutable buffer for both directions. */
	std::unique_ptr<uint8_t[]> data;
	if (length) {
		data.reset(new (std::nothrow) uint8_t[length]);
		if (!data)
			return DEVIO_HOST_MEMORY;
		ByteWriter copy(data.get(), length);
		(void)copy.bytes(frame.data(), length);
	}

	// The wrapper announces the full data length up front; sendCmd bounded it by INT_MAX, so the
	// cast loses nothing.
	DeviceIoRet result = sendWrapper(command, kCbwFlagDataOut, static_cast<uint32_t>(length));
	if (result != DEVIO_OK)
		return result;

	// With no data, the status is read right after the wrapper.
	if (length) {
		size_t moved = 0;
		bool busy = false;
		const int rc = bulkTransfer(m_bulkOut, data.get(), static_cast<int>(length),
					    command.timeoutMs, moved, busy);
		if (rc != LIBUSB_SUCCESS)
			return busy ? DEVIO_DEV_BUSY : MassStorage_Inner_Ret_Libusb2DeviceIo(rc);
		// A short data stage fails without reading the status wrapper.
		if (moved != length)
			return DEVIO_COMMUNICATE_FAIL;
	}
	return MassStorage_Inner_GetStatus_Libusb(command);
}

DeviceIoRet MassStorageLibusbDevice::MassStorage_Inner_ReadInputReport_Libusb(
	Command &command, unsigned char *output, size_t *outputLength)
{
	// length is both the size of the caller's buffer and the amount asked of the device.
	const size_t length = *outputLength;
	DeviceIoRet result = sendWrapper(command, kCbwFlagDataIn, static_cast<uint32_t>(length));
	if (result != DEVIO_OK)
		return result;

	/* The data stage and the status wrapper arrive in one stream: exactly
	 * `length` data bytes, then the 13 status bytes. */
	const size_t total = length + kCswSize;
	std::unique_ptr<uint8_t[]> received(new (std::nothrow) uint8_t[total]);
	if (!received)
		return DEVIO_HOST_MEMORY;
	// Each transfer has its own time-out, and the loop as a whole also gives up once more than
	// timeoutMs has passed since this point, checked only between transfers.
	const uint64_t start = CommUtil_GetTickCount();
	size_t have = 0;
	for (;;) {
		size_t moved = 0;
		bool busy = false;
		const int rc = bulkTransfer(m_bulkIn, received.get() + have,
					    static_cast<int>(total - have), command.timeoutMs, moved,
					    busy);
		have += moved;
		if (rc != LIBUSB_SUCCESS)
			return busy ? DEVIO_DEV_BUSY : MassStorage_Inner_Ret_Libusb2DeviceIo(rc);
		// A transfer that ends early without error, such as a short packet, is followed by another
		// read into the rest of the buffer.
		if (have >= total)
			break;
		if (CommUtil_GetTickCount() - start > command.timeoutMs)
			return DEVIO_TIMEOUT;
	}

	ByteReader reader(received.get(), total);
	const uint8_t *data = nullptr;
	const uint8_t *status = nullptr;
	if (!reader.view(length, data) || !reader.view(kCswSize, status))
		return DEVIO_RECEIVE_DATA_INVALID;
	// Data is copied out only after the status passes, so a failed command leaves output
	// untouched.
	result = statusOf(status, kCswSize, command.tag);
	if (result != DEVIO_OK)
		return result;
	ByteWriter out(output, length);
	(void)out.bytes(data, length);
	*outputLength = length;
	// outputLength is set back to the length asked for, since the loop above only ends early on an
	// error.
	return DEVIO_OK;
}

} /* namespace massstorage */
} /* namespace cosapi */
