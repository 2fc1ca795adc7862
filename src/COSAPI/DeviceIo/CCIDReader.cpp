/*
 * An open CCID reader created by open. open finds the device whose CCID interface matches the
 * path, opens and resets it, and builds the reader with its own libusb context. Every public call
 * takes the named command mutex, then builds a bulk message whose header carries the next sequence
 * number. exchange writes it, claiming the interface after a failed write, and reads until its own
 * reply lands in the receive buffer. That reply's data is then copied to the caller. A slot
 * watcher thread starts only when the interface has an interrupt IN endpoint, and the destructor
 * stops it before the handle goes.
 */
#include "COSAPI/DeviceIo/CCIDReader.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "COSAPI/DeviceIo/CCID.h"
#include "COSAPI/DeviceIo/CCIDMessage.h"
#include "COSAPI/DeviceIo/CCIDWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DEVComm.h"

namespace cosapi {
namespace ccid {

namespace {

const char kCommandMutexPrefix[] = "USBCCID_Lock_";
const char kAbortMutexPrefix[] = "USBCCID_AbortLock_";

/* The transfer time-out: the context's when it has one, else 0 (none). */
unsigned timeoutOf(const _deviceContext *ctx)
{
	if (!ctx || !ctx->hasTimeout)
		return 0;
	// Values above UINT_MAX clamp rather than wrap, since libusb takes an unsigned int. The 0
	// returned above means libusb waits without limit.
	return ctx->timeout > UINT_MAX ? UINT_MAX : static_cast<unsigned>(ctx->timeout);
}

/* The transport carries no options. */
DeviceIoRet CCID_Inner_Spec_Ex(const _deviceContext *ctx)
{
	(void)ctx;
	return DEVIO_CALL_NOT_SUPPORTED;
}

/* The abort mutex belongs to one open reader: a second connection to the
 * same path must not share it, or its thread would wait for the first
 * one's for good. */
std::string abortMutexName(const std::string &path)
{
	// The counter is atomic and process-wide, so two readers opened on the same path still get
	// distinct names, such as path + "#1" and path + "#2" after the prefix.
	static std::atomic<unsigned long> serial{ 0 };
	return kAbortMutexPrefix + path + "#" + std::to_string(++serial);
}

} /* namespace */

DeviceIoRet CCIDReader::open(const char *path, std::unique_ptr<CCIDReader> &reader)
{
	if (!path || !*path)
		return DEVIO_ARGUMENTBAD;
	/* A path not of the form "bus:address:interface:..." matches nothing. */
	char cut[kPathMax + 1];
	// Checked before libusb is initialized, so a malformed path costs no USB work.
	DeviceIoRet form = CCID_Inner_CutPath(path, cut, sizeof(cut));
	if (form != DEVIO_OK)
		return form;

	libusb_context *rawContext = nullptr;
	int rc = libusb_init(&rawContext);
	if (rc != LIBUSB_SUCCESS)
		return CCID_Inner_Ret_Libusb2DeviceIo(rc);
	// From here owning wrappers release on every early return. handle is declared after context
	// and list, so it closes before them.
	usbwbf::ContextPtr context(rawContext);
	libusb_device **rawList = nullptr;
	ssize_t devices = libusb_get_device_list(context.get(), &rawList);
	if (devices < 0)
		return DEVIO_ENUM_FAIL;
	usbwbf::DeviceListPtr list(rawList);

	for (ssize_t i = 0; i < devices; ++i) {
		ReaderEndpoints endpoints;
		if (CCID_Inner_ComparePath(rawList[i], path, endpoints) != DEVIO_OK)
			continue;
		libusb_device_handle *rawHandle = nullptr;
		rc = libusb_open(rawList[i], &rawHandle);
		// A device libusb cannot open here is skipped so a later match may still succeed. Any
		// other open failure ends the search.
		if (rc == LIBUSB_ERROR_NOT_SUPPORTED)
			continue;
		if (rc != LIBUSB_SUCCESS)
			return CCID_Inner_Ret_Libusb2DeviceIo(rc);
		usbwbf::HandlePtr handle(rawHandle);
		/* The handle keeps its device; the list goes before the context. */
		list.reset();
		(void)libusb_reset_device(handle.get());

		std::unique_ptr<uint8_t[]> receive(new (std::nothrow) uint8_t[kReceiveSize]);
		if (!receive)
			return DEVIO_HOST_MEMORY;
		// context and handle move into the reader here. From now on a failure returns with made
		// still owning them, so its destructor closes them.
		std::unique_ptr<CCIDReader> made(new (std::nothrow) CCIDReader(
			std::move(context), std::move(handle), path, endpoints, std::move(receive)));
		if (!made)
			return DEVIO_HOST_MEMORY;

		/* Give the reader time to settle after the reset. */
		CommUtilRet done = CommUtil_Sleep(kSettleMs);
		if (done != COMMUTIL_OK)
			return DEVComm_CommUtilRetConvert(done);
		// Named from the path, so every reader opened on that path takes the same lock and their
		// bulk exchanges do not interleave.
		done = made->m_commandMutex.init(kCommandMutexPrefix + made->m_path);
		if (done != COMMUTIL_OK)
			return DEVComm_CommUtilRetConvert(done);
		/* A reader without an interrupt endpoint has nothing to report. */
		if (endpoints.interruptIn) {
			DeviceIoRet started = CCIDSlotWatcher::start(
				made->m_handle.get(), endpoints.interruptIn,
				abortMutexName(made->m_path), made->m_watcher);
			if (started != DEVIO_OK)
				return started;
		}
		reader = std::move(made);
		return DEVIO_OK;
	}
	// No device matched the path, or every matching one could not be opened as unsupported.
	return DEVIO_UNKOWN;
}

CCIDReader::CCIDReader(usbwbf::ContextPtr context, usbwbf::HandlePtr handle, const char *path,
		       const ReaderEndpoints &endpoints, std::unique_ptr<uint8_t[]> receive)
	: m_context(std::move(context)), m_handle(std::move(handle)),
	  m_path(path, strnlen(path, kPathMax)), m_endpoints(endpoints),
	  m_receive(std::move(receive))
{
}

CCIDReader::~CCIDReader()
{
	/* The thread reads through the handle: it ends first. */
	m_watcher.reset();
	// The marker from the claim is passed so a detached kernel driver gets its interface back. The
	// handle then goes before the context it was opened in.
	if (m_handle)
		(void)CCID_Inner_release_interface(m_handle.get(), m_endpoints.interfaceNumber,
						   m_detachedDriver);
	m_handle.reset();
	m_context.reset();
}

void CCIDReader::powerOffForClose(const _deviceContext *ctx)
{
	CCIDNamedMutex::Guard guard(m_commandMutex);
	// A failed lock skips the power-off instead of running beside another thread's exchange.
	if (guard.result() == COMMUTIL_OK && m_handle)
		(void)CCID_Inner_PowerOff(ctx);
}

DeviceIoRet CCIDReader::sendCmd(const _deviceContext *ctx, const unsigned char *apdu,
				size_t apduLength, unsigned char *reply, size_t *replyLength)
{
	CCIDNamedMutex::Guard guard(m_commandMutex);
	if (guard.result() != COMMUTIL_OK)
		return DEVComm_CommUtilRetConvert(guard.result());
	// Options are checked after the lock and before the arguments, so a nonzero option returns
	// CALL_NOT_SUPPORTED even with null buffers.
	if (ctx && ctx->option != 0)
		return CCID_Inner_Spec_Ex(ctx);
	if (!apdu || !reply || !replyLength)
		return DEVIO_ARGUMENTBAD;
	return CCID_Inner_Transfer(ctx, apdu, apduLength, reply, replyLength);
}

DeviceIoRet CCIDReader::reset(const _deviceContext *ctx, unsigned char *atr, size_t *atrLength)
{
	CCIDNamedMutex::Guard guard(m_commandMutex);
	if (guard.result() != COMMUTIL_OK)
		return DEVComm_CommUtilRetConvert(guard.result());
	if (!atrLength)
		return DEVIO_ARGUMENTBAD;
	// atr may be null to ask only for the ATR length through CopyReplyData.
	return CCID_Inner_PowerOn(ctx, atr, atrLength);
}

DeviceIoRet CCIDReader::CCID_Inner_Transfer(const _deviceContext *ctx, const unsigned char *apdu,
					    size_t apduLength, unsigned char *reply,
					    size_t *replyLength)
{
	if (!m_handle || !replyLength || (!apdu && apduLength))
		return DEVIO_ARGUMENTBAD;
	/* The header's length field has 32 bits. */
	if (apduLength > UINT32_MAX - kHeaderSize)
		return DEVIO_ARGUMENTBAD;
	// After the check above the total fits in 32 bits, so the length field cast below is exact.
	const size_t size = apduLength + kHeaderSize;
	std::unique_ptr<uint8_t[]> message(new (std::nothrow) uint8_t[size]);
	if (!message)
		return DEVIO_HOST_MEMORY;
	ByteWriter writer(message.get(), size);
	// One sequence number per message. exchange reads it back from the header instead of taking it
	// as an argument.
	const uint8_t sequence = nextSequence();
	if (!CCID_Inner_MakeHeader(writer, kXfrBlock, static_cast<uint32_t>(apduLength), sequence) ||
	    !writer.bytes(apdu, apduLength))
		return DEVIO_ARGUMENTBAD;

	DeviceIoRet rc = exchange(message.get(), writer.size(), timeoutOf(ctx));
	if (rc != DEVIO_OK)
		return rc;
	// Only the reply's data goes to the caller. replyLength gets the data length on success and on
	// BUFFER_TOO_SMALL.
	return CCID_Inner_CopyReplyData(m_receive.get(), m_receiveLength, reply, replyLength);
}

DeviceIoRet CCIDReader::CCID_Inner_PowerOn(const _deviceContext *ctx, unsigned char *atr,
					   size_t *atrLength)
{
	DeviceIoRet rc = shortMessage(ctx, kIccPowerOn);
	if (rc != DEVIO_OK)
		return rc;
	return CCID_Inner_CopyReplyData(m_receive.get(), m_receiveLength, atr, atrLength);
}

DeviceIoRet CCIDReader::CCID_Inner_PowerOff(const _deviceContext *ctx)
{
	return shortMessage(ctx, kIccPowerOff);
}

DeviceIoRet CCIDReader::CCID_Inner_GetSlotStatus(const _deviceContext *ctx)
{
	return shortMessage(ctx, kGetSlotStatus);
}

DeviceIoRet CCIDReader::shortMessage(const _deviceContext *ctx, uint8_t type)
{
	if (!m_handle)
		return DEVIO_ARGUMENTBAD;
	uint8_t message[kHeaderSize];
	ByteWriter writer(message, sizeof(message));
	if (!CCID_Inner_MakeHeader(writer, type, 0, nextSequence()))
		return DEVIO_ARGUMENTBAD;
	// No data follows, so the length field is 0 and the message is exactly kHeaderSize bytes.
	return exchange(message, writer.size(), timeoutOf(ctx));
}

DeviceIoRet CCIDReader::exchange(const uint8_t *message, size_t length, uint64_t timeoutMs)
{
	ByteReader header(message, length);
	uint8_t sequence = 0;
	// The sequence byte is read back from the built message, so reply matching uses exactly what
	// was sent.
	if (!header.skip(kOffsetSequence) || !header.u8(sequence))
		return DEVIO_ARGUMENTBAD;

	DeviceIoRet rc = CCID_Inner_sendcmd_out(message, length, timeoutMs);
	if (rc == DEVIO_COMMUNICATE_FAIL) {
		/* Claimed lazily: the first write that fails claims and repeats. */
		(void)CCID_Inner_claim_interface(m_handle.get(), m_endpoints.interfaceNumber,
						 m_detachedDriver);
		// Only one retry. The claim result is ignored, and a second failure is returned as is.
		rc = CCID_Inner_sendcmd_out(message, length, timeoutMs);
	}
	if (rc != DEVIO_OK)
		return rc;

	unsigned stale = 0;
	unsigned extensions = 0;
	// Every read uses the full time-out. A reply preceded by stale messages and time extensions
	// can take up to kMaxStaleReplies + kMaxTimeExtensions + 1 reads before a limit ends the loop.
	for (;;) {
		rc = CCID_Inner_sendcmd_in(timeoutMs);
		if (rc != DEVIO_OK)
			return rc;
		DeviceIoRet result = DEVIO_OK;
		switch (CCID_Inner_ClassifyReply(m_receive.get(), m_receiveLength, sequence, result)) {
		case ReplyKind::Final:
			return result;
		case ReplyKind::Stale:
			if (++stale > kMaxStaleReplies)
				return DEVIO_RECEIVE_DATA_INVALID;
			break;
		case ReplyKind::TimeExtension:
			if (++extensions > kMaxTimeExtensions)
				return DEVIO_TIMEOUT;
			break;
		}
	}
}

DeviceIoRet CCIDReader::CCID_Inner_sendcmd_out(const uint8_t *message, size_t length,
					       uint64_t timeoutMs)
{
	if (!m_handle || !message)
		return DEVIO_ARGUMENTBAD;
	// timeoutOf never yields more than UINT_MAX, so this narrowing keeps its values.
	const unsigned timeout = static_cast<unsigned>(timeoutMs);
	size_t sent = 0;
	while (sent < length) {
		const size_t rest = length - sent;
		// libusb lengths are int, so a longer message is sent in chunks of at most INT_MAX bytes.
		const int chunk = rest > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(rest);
		int moved = 0;
		/* libusb takes a mutable buffer for both directions; OUT only reads it. */
		const int rc = libusb_bulk_transfer(m_handle.get(), m_endpoints.bulkOut,
						    const_cast<uint8_t *>(message) + sent, chunk,
						    &moved, timeout);
		if (rc != LIBUSB_SUCCESS)
			return CCID_Inner_Ret_Libusb2DeviceIo(rc);
		if (moved <= 0)
			return DEVIO_COMMUNICATE_FAIL; /* no progress: do not spin */
		sent += static_cast<size_t>(moved);
	}
	return DEVIO_OK;
}

DeviceIoRet CCIDReader::CCID_Inner_sendcmd_in(uint64_t timeoutMs)
{
	if (!m_handle)
		return DEVIO_ARGUMENTBAD;
	m_receiveLength = kReceiveSize;
	int moved = 0;
	const int rc = libusb_bulk_transfer(m_handle.get(), m_endpoints.bulkIn, m_receive.get(),
					    static_cast<int>(kReceiveSize), &moved,
					    static_cast<unsigned>(timeoutMs));
	// Set even when rc is an error, so a failed read leaves the count of whatever bytes arrived.
	// Callers parse the buffer only after OK.
	m_receiveLength = moved > 0 ? static_cast<size_t>(moved) : 0;
	return CCID_Inner_Ret_Libusb2DeviceIo(rc);
}

} /* namespace ccid */
} /* namespace cosapi */
