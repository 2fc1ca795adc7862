/* A stand-in USB device kind registered with the I/O layer, so that the
 * adapters' read phases run without hardware: writes are taken, and each
 * read gets the next transfer of the current fuzz input. The rest of the
 * adapter's read buffer is made unreadable, so reading past what the
 * device sent is caught. */
#ifndef TESTS_FUZZ_FAKEUSBTRANSPORT_H
#define TESTS_FUZZ_FAKEUSBTRANSPORT_H

#include <sanitizer/asan_interface.h>

#include <cstring>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "FuzzInput.h"

namespace fuzzsupport {

class FakeUsbTransport
{
public:
	/* The device, connected once per process; null if registering failed. */
	static DevHandle *device()
	{
		static DevHandle *handle = connect();
		return handle;
	}

	/* While it lives, reads take their transfers from `transfers`. */
	class Feed
	{
	public:
		explicit Feed(Splitter &transfers) { current() = &transfers; }
		~Feed() { current() = nullptr; }
		Feed(const Feed &) = delete;
		Feed &operator=(const Feed &) = delete;
	};

private:
	static constexpr uint32_t kDeviceType = 0xF7F7;

	static Splitter *&current()
	{
		static Splitter *transfers = nullptr;
		return transfers;
	}

	static DeviceIoRet fakeConnect(const char *, _deviceContext *, void **transport)
	{
		static int token;
		*transport = &token;
		return DEVIO_OK;
	}

	static DeviceIoRet fakeDisConnect(void *, _deviceContext *) { return DEVIO_OK; }

	static DeviceIoRet fakeSend(void *, _deviceContext *, const unsigned char *request,
				    size_t, unsigned char *reply, size_t *replyLength)
	{
		if (request || !reply || !replyLength)
			return DEVIO_OK;
		Splitter *transfers = current();
		if (!transfers || !transfers->more())
			return DEVIO_COMMUNICATE_FAIL;
		const ExactCopy transfer = transfers->piece();
		const size_t capacity = *replyLength;
		ASAN_UNPOISON_MEMORY_REGION(reply, capacity);
		const size_t length = transfer.size() < capacity ? transfer.size() : capacity;
		if (length)
			std::memcpy(reply, transfer.data(), length);
		ASAN_POISON_MEMORY_REGION(reply + length, capacity - length);
		*replyLength = length;
		return DEVIO_OK;
	}

	static DevHandle *connect()
	{
		static const DevFuncList funcs = { nullptr, fakeConnect, fakeDisConnect, fakeSend,
						   nullptr };
		if (DeviceIo_AddUserDeviceType(kDeviceType, &funcs) != DEVIO_OK)
			return nullptr;
		DevEnumRecord record{};
		record.devType = kDeviceType;
		std::strcpy(record.path, "fuzz");
		_deviceContext ctx{};
		DevHandle *handle = nullptr;
		return DeviceIo_Connect_Ex(&record, &ctx, &handle) == DEVIO_OK ? handle : nullptr;
	}
};

} /* namespace fuzzsupport */

#endif
