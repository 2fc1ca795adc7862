/* Small helpers shared by the serial transport tests. */
#ifndef TESTS_COSAPI_DEVICEIO_SERIAL_SERIALTESTCONTEXT_H
#define TESTS_COSAPI_DEVICEIO_SERIAL_SERIALTESTCONTEXT_H

#include <cstdio>
#include <cstring>
#include <string>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/SerialComm.h"

namespace serialtest {

inline _deviceContext context(uint32_t mode, bool hasTimeout = false, uint64_t timeoutMs = 0)
{
	_deviceContext ctx;
	std::memset(&ctx, 0, sizeof(ctx));
	ctx.mode = mode;
	ctx.hasTimeout = hasTimeout ? 1 : 0;
	ctx.timeout = timeoutMs;
	ctx.serial = { 115200, 0, 3, 0, 0 };
	return ctx;
}

inline _deviceContext lineContext(uint32_t baud, uint8_t flow, uint8_t dataBits, uint8_t parity,
				  uint8_t stopBits)
{
	_deviceContext ctx = context(0);
	ctx.serial = { baud, flow, dataBits, parity, stopBits };
	return ctx;
}

/* Connects a handle of the device kind to the port through the
 * dispatcher, at `baud` with 8 data bits. */
inline DeviceIoRet connectThroughDispatcher(uint32_t kind, const std::string &path, uint32_t baud,
					    DevHandle **handle)
{
	DevEnumRecord record;
	std::memset(&record, 0, sizeof(record));
	record.devType = kind;
	std::snprintf(record.path, sizeof(record.path), "%s", path.c_str());
	_deviceContext line = lineContext(baud, 0, 3, 0, 0);
	return DeviceIo_Connect_Ex(&record, &line, handle);
}

/* A channel context that waits `timeoutMs` for each reply. */
inline _cosDeviceContext channelContext(uint64_t timeoutMs)
{
	_cosDeviceContext context;
	std::memset(&context, 0, sizeof(context));
	context.hasTimeout = 1;
	context.timeout = timeoutMs;
	return context;
}

/* Closes the transport handle at the end of a scope. */
class Connection
{
public:
	Connection() = default;
	~Connection() { close(); }
	Connection(const Connection &) = delete;
	Connection &operator=(const Connection &) = delete;

	DeviceIoRet open(const char *path, _deviceContext *ctx)
	{
		close();
		return SerialComm_Connect_Ex(path, ctx, &handle_);
	}
	void close()
	{
		if (handle_)
			SerialComm_DisConnect_Ex(handle_, nullptr);
		handle_ = nullptr;
	}
	void *get() const { return handle_; }

private:
	void *handle_ = nullptr;
};

} /* namespace serialtest */

#endif
