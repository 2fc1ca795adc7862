/*
 * Opens one HID device by path and runs command exchanges on it over libusb. open walks a fresh
 * libusb context's device list, takes the first device whose HID setting matches the path, and
 * hands the context, handle, endpoints, a per-path lock and a receive buffer to the new HidDevice.
 * sendCmd holds the path lock for a whole exchange and, by the context's mode, writes, reads, or
 * writes then reads. Replies land in m_receive before copyOut hands them to the caller. The
 * interface is claimed only after a transfer returns COMMUNICATE_FAIL, and the destructor releases
 * it.
 */
#include "COSAPI/DeviceIo/HidDevice.h"

#include <algorithm>
#include <climits>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DEVComm.h"

namespace cosapi {
namespace hid {

namespace {

/* 0: no limit. libusb takes 32 bits; a longer wait is cut to the longest
 * it can express rather than wrapped round to a short one (or to none). */
unsigned transferTimeout(const _deviceContext *ctx)
{
	if (!ctx || !ctx->hasTimeout)
		return 0;
	// With a 32-bit unsigned, a time-out of 5,000,000,000 ms becomes 4,294,967,295 instead of
	// wrapping to 705,032,704.
	return ctx->timeout > UINT_MAX ? UINT_MAX : static_cast<unsigned>(ctx->timeout);
}

} /* namespace */

DeviceIoRet HidDevice::open(const char *path, std::unique_ptr<HidDevice> &device)
{
	if (!path || !*path)
		return DEVIO_ARGUMENTBAD;

	libusb_context *rawContext = nullptr;
	int rc = libusb_init(&rawContext);
	if (rc != LIBUSB_SUCCESS)
		return Hid_Inner_Ret_Libusb2DeviceIo(rc);
	// From here the context is held by ContextPtr. A successful open moves it into the device
	// instead of letting it go when this scope ends.
	usbwbf::ContextPtr context(rawContext);
	libusb_device **rawList = nullptr;
	const ssize_t devices = libusb_get_device_list(context.get(), &rawList);
	if (devices < 0)
		return DEVIO_ENUM_FAIL;
	usbwbf::DeviceListPtr list(rawList);

	for (ssize_t i = 0; i < devices; ++i) {
		HidEndpoints endpoints;
		// Devices that do not match, or whose comparison fails, are skipped. A match also yields
		// the interface number and the interrupt endpoints used below.
		if (Hid_Inner_ComparePath(rawList[i], path, endpoints) != DEVIO_OK)
			continue;
		libusb_device_handle *rawHandle = nullptr;
		rc = libusb_open(rawList[i], &rawHandle);
		// A match that libusb reports as not supported does not end the search, so later devices
		// are still tried.
		if (rc == LIBUSB_ERROR_NOT_SUPPORTED)
			continue;
		if (rc != LIBUSB_SUCCESS)
			return Hid_Inner_Ret_Libusb2DeviceIo(rc);
		usbwbf::HandlePtr handle(rawHandle);

		std::unique_ptr<unsigned char[]> receive(new (std::nothrow) unsigned char[kReceiveSize]);
		if (!receive)
			return DEVIO_HOST_MEMORY;
		/* Give the device time to settle before its first command. */
		const CommUtilRet slept = CommUtil_Sleep(kSettleMs);
		if (slept != COMMUTIL_OK)
			return DEVComm_CommUtilRetConvert(slept);
		std::unique_ptr<HidPathLock> lock;
		const DeviceIoRet locked = HidPathLock::create(path, lock);
		if (locked != DEVIO_OK)
			return locked;
		std::unique_ptr<HidDevice> made(new (std::nothrow) HidDevice(
			std::move(context), std::move(handle), path, endpoints, std::move(lock),
			std::move(receive)));
		if (!made)
			return DEVIO_HOST_MEMORY;
		device = std::move(made);
		return DEVIO_OK;
	}
	return DEVIO_UNKOWN;
}

HidDevice::HidDevice(usbwbf::ContextPtr context, usbwbf::HandlePtr handle, const std::string &path,
		     const HidEndpoints &endpoints, std::unique_ptr<HidPathLock> lock,
		     std::unique_ptr<unsigned char[]> receive)
	: m_context(std::move(context)), m_handle(std::move(handle)), m_lock(std::move(lock)),
	  m_path(path), m_interface(endpoints.interfaceNumber), m_in(endpoints.in), m_out(endpoints.out),
	  m_receive(std::move(receive))
{
}

HidDevice::~HidDevice()
{
	if (m_handle) {
		/* Not under a transfer of another thread's exchange. */
		HidPathLock::Hold hold(*m_lock);
		(void)Hid_Inner_release_interface(m_handle.get(), m_interface, m_kernelDriver);
		m_handle.reset();
	}
	m_context.reset();
	m_receive.reset();
	m_lock.reset();
}

DeviceIoRet HidDevice::sendCmd(const _deviceContext *ctx, const unsigned char *input,
			       size_t inputLength, unsigned char *output, size_t *outputLength)
{
	// The mutex is shared by every device open on the same path, so exchanges on that path run one
	// at a time. When it cannot be taken, nothing is sent and the lock's result is returned.
	HidPathLock::Hold hold(*m_lock);
	if (hold.result() != DEVIO_OK)
		return hold.result();
	const unsigned timeoutMs = transferTimeout(ctx);
	const uint32_t mode = ctx ? ctx->mode : 0;

	if (mode == DEVIO_MODE_WRITE_ONLY) {
		if (!input)
			return DEVIO_ARGUMENTBAD;
		return writeClaimingOnce(input, inputLength, timeoutMs);
	}

	if (mode == DEVIO_MODE_READ_ONLY) {
		if (!outputLength || !output)
			return DEVIO_ARGUMENTBAD;
		const size_t requested = std::min(*outputLength, kReceiveSize);
		DeviceIoRet result = sendcmd_in(requested, timeoutMs);
		// Only COMMUNICATE_FAIL leads to a claim and a second read. The claim's own result is
		// ignored, and the retry's result decides.
		if (result == DEVIO_COMMUNICATE_FAIL) {
			(void)Hid_Inner_claim_interface(m_handle.get(), m_interface, m_kernelDriver);
			result = sendcmd_in(requested, timeoutMs);
		}
		if (result != DEVIO_OK)
			return result;
		return copyOut(output, outputLength);
	}

	/* Write, then read the reply (modes 0, 3, 4 ...). */
	if (!outputLength || !output || !input)
		return DEVIO_ARGUMENTBAD;
	DeviceIoRet result = writeClaimingOnce(input, inputLength, timeoutMs);
	if (result != DEVIO_OK)
		return result;
	// The reply length asked for is the caller's capacity capped at kReceiveSize. Unlike the
	// read-only mode, a failed read here is not retried.
	result = sendcmd_in(std::min(*outputLength, kReceiveSize), timeoutMs);
	if (result != DEVIO_OK)
		return result;
	return copyOut(output, outputLength);
}

DeviceIoRet HidDevice::writeClaimingOnce(const unsigned char *input, size_t length,
					 unsigned timeoutMs)
{
	/* The kernel's HID driver holding the interface shows as an I/O error:
	 * claim it (detaching that driver) and send the whole input again. A
	 * time-out is not repeated. */
	DeviceIoRet result = sendcmd_out(input, length, timeoutMs);
	if (result == DEVIO_COMMUNICATE_FAIL) {
		(void)Hid_Inner_claim_interface(m_handle.get(), m_interface, m_kernelDriver);
		result = sendcmd_out(input, length, timeoutMs);
	}
	return result;
}

DeviceIoRet HidDevice::sendcmd_out(const unsigned char *input, size_t length, unsigned timeoutMs)
{
	if (!input || !m_handle)
		return DEVIO_ARGUMENTBAD;
	ByteReader pending(input, length);
	do {
		const size_t start = pending.offset();
		// libusb takes the length as an int, so a single pass sends at most INT_MAX bytes.
		const size_t chunk = std::min(pending.remaining(), static_cast<size_t>(INT_MAX));
		const uint8_t *from = nullptr;
		if (!pending.view(chunk, from))
			return DEVIO_ARGUMENTBAD;
		int moved = 0;
		/* libusb takes a mutable buffer for both directions; OUT only reads it. */
		const int rc = libusb_bulk_transfer(m_handle.get(), m_out, const_cast<uint8_t *>(from),
						    static_cast<int>(chunk), &moved, timeoutMs);
		if (rc != LIBUSB_SUCCESS)
			return Hid_Inner_Ret_Libusb2DeviceIo(rc);
		// For example, with a 100-byte input of which the device takes 64, the reader is moved to
		// start + 64 and the next pass sends the other 36. A zero or negative count counts as
		// nothing taken.
		const size_t taken = moved > 0 ? std::min(static_cast<size_t>(moved), chunk) : 0;
		/* A device that takes nothing would keep this loop going for ever. */
		if (chunk > 0 && taken == 0)
			return DEVIO_COMMUNICATE_FAIL;
		(void)pending.seek(start + taken);
	} while (!pending.atEnd());
	return DEVIO_OK;
}

DeviceIoRet HidDevice::sendcmd_in(size_t requested, unsigned timeoutMs)
{
	if (!m_handle || !m_receive)
		return DEVIO_ARGUMENTBAD;
	m_receiveLength = kReceiveSize;
	requested = std::min(requested, kReceiveSize);
	// The transfer lands in a scratch buffer, so m_receive is written only with the bytes of a
	// successful read.
	std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[kReceiveSize]);
	if (!scratch)
		return DEVIO_HOST_MEMORY;
	int moved = 0;
	const int rc = libusb_bulk_transfer(m_handle.get(), m_in, scratch.get(),
					    static_cast<int>(requested), &moved, timeoutMs);
	if (rc != LIBUSB_SUCCESS) {
		m_receiveLength = 0;
		return Hid_Inner_Ret_Libusb2DeviceIo(rc);
	}
	// moved is clamped to requested, so a larger reported count cannot make the copy exceed what
	// was asked for.
	const size_t received = moved > 0 ? std::min(static_cast<size_t>(moved), requested) : 0;
	ByteWriter keep(m_receive.get(), kReceiveSize);
	(void)keep.bytes(scratch.get(), received);
	m_receiveLength = keep.size();
	return DEVIO_OK;
}

DeviceIoRet HidDevice::copyOut(unsigned char *output, size_t *outputLength) const
{
	// When bytes does not succeed, *outputLength still becomes the received length. For example, a
	// 20-byte reply against a capacity of 8 returns BUFFER_TOO_SMALL with *outputLength 20, the
	// size to offer next time.
	ByteWriter writer(output, *outputLength);
	if (!writer.bytes(m_receive.get(), m_receiveLength)) {
		*outputLength = m_receiveLength;
		return DEVIO_BUFFER_TOO_SMALL;
	}
	*outputLength = m_receiveLength;
	return DEVIO_OK;
}

} /* namespace hid */
} /* namespace cosapi */
