/*
 * Exposes the serial-port transport through C entry points for enumerate, connect, disconnect,
 * send and reset. Connect opens a SerialPort and hands it out as an opaque transport pointer,
 * which send and disconnect cast back. Send takes the port's mutex, then writes or reads according
 * to the context mode through a staging block allocated for each call.
 */
#include "COSAPI/DeviceIo/SerialComm.h"
#include "COSAPI/DeviceIo/TransportEntry.h"

#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/DEVComm.h"
#include "COSAPI/DeviceIo/SerialPort.h"
#include "COSAPI/DeviceIo/SerialPortEnumerator.h"
#include "COSAPI/DeviceIo/SerialPortLock.h"

using cosapi::SerialPort;

namespace {

/* Every write and read passes through a block of this size made for the
 * call, so the caller's buffer is only touched by a complete read. */
std::unique_ptr<uint8_t[]> allocStaging()
{
	return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[SerialPort::kStagingSize]);
}

DeviceIoRet writeLocked(SerialPort &port, const _deviceContext *ctx, const unsigned char *request,
			size_t requestLength)
{
	if (!request || requestLength == 0)
		return DEVIO_ARGUMENTBAD;
	std::unique_ptr<uint8_t[]> staging = allocStaging();
	if (!staging)
		return DEVIO_HOST_MEMORY;
	// A request longer than kStagingSize is refused before anything is copied.
	if (requestLength > SerialPort::kStagingSize)
		return DEVIO_BUFFER_TOO_SMALL;
	std::memcpy(staging.get(), request, requestLength);
	return port.output(ctx, staging.get(), requestLength);
}

DeviceIoRet readLocked(SerialPort &port, const _deviceContext *ctx, unsigned char *reply,
		       size_t *replyLength)
{
	if (!reply || !replyLength || *replyLength == 0)
		return DEVIO_ARGUMENTBAD;
	if (*replyLength > SerialPort::kStagingSize)
		return DEVIO_BUFFER_TOO_SMALL;
	std::unique_ptr<uint8_t[]> staging = allocStaging();
	if (!staging)
		return DEVIO_HOST_MEMORY;
	DeviceIoRet ret = port.input(ctx, staging.get(), *replyLength);
	// The reply is copied out only on success; on failure the caller's buffer is left as it was.
	if (ret == DEVIO_OK)
		std::memcpy(reply, staging.get(), *replyLength);
	return ret;
}

} /* namespace */

extern "C" {

DeviceIoRet SerialComm_EnumDevice_Ex(void *, char *paths, size_t *length, size_t *count)
{
	if (!length || !count)
		return DEVIO_ARGUMENTBAD;
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		return cosapi::SerialPortEnumerator::report(cosapi::SerialPortEnumerator::ports(),
							    paths, length, count);
	});
}

DeviceIoRet SerialComm_Connect_Ex(const char *path, _deviceContext *ctx, void **transport)
{
	// The pointer is cleared first, so every failure leaves the caller's pointer null.
	if (transport)
		*transport = nullptr;
	if (!path || !transport)
		return DEVIO_ARGUMENTBAD;
	return cosapi::deviceio::guardEntry([&]() -> DeviceIoRet {
		std::unique_ptr<SerialPort> port;
		// A null context uses the port's default settings.
		const _deviceSerialPortInfo &settings = ctx ? ctx->serial : SerialPort::kDefaultSettings;
		DeviceIoRet ret = SerialPort::open(path, settings, port);
		if (ret != DEVIO_OK)
			return ret;
		*transport = port.release();
		return DEVIO_OK;
	});
}

DeviceIoRet SerialComm_DisConnect_Ex(void *transport, _deviceContext *)
{
	if (!transport)
		return DEVIO_ARGUMENTBAD;
	delete static_cast<SerialPort *>(transport);
	return DEVIO_OK;
}

DeviceIoRet SerialComm_SendCmd_Ex(void *transport, _deviceContext *ctx,
				  const unsigned char *request, size_t requestLength,
				  unsigned char *reply, size_t *replyLength)
{
	if (!transport)
		return DEVIO_ARGUMENTBAD;
	SerialPort &port = *static_cast<SerialPort *>(transport);

	/* Held for the whole write or read: handles on the same path share it. */
	cosapi::SerialPortLock lock(port.mutex());
	// A lock failure is returned converted to a DeviceIoRet, before ctx is even checked.
	if (lock.result() != COMMUTIL_OK)
		return DEVComm_CommUtilRetConvert(lock.result());

	if (!ctx)
		return DEVIO_ARGUMENTBAD;
	// Each call goes in one direction only; any other mode gives DEVIO_ARGUMENTBAD.
	switch (ctx->mode) {
	case DEVIO_MODE_WRITE_ONLY:
		return writeLocked(port, ctx, request, requestLength);
	case DEVIO_MODE_READ_ONLY:
		return readLocked(port, ctx, reply, replyLength);
	default:
		return DEVIO_ARGUMENTBAD;
	}
}

DeviceIoRet SerialComm_Reset_Ex(void *, _deviceContext *, unsigned char *, size_t *)
{
	// Nothing is reset; every call succeeds, whatever its arguments.
	return DEVIO_OK;
}

} /* extern "C" */
