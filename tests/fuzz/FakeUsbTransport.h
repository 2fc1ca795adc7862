/* A stand-in device kind registered with the I/O layer, so that the
 * adapters' read phases run without hardware: writes are taken, and each
 * read gets the next transfer of the current fuzz input (a length byte and
 * its bytes), or, for byte-stream transports, as many of the remaining
 * bytes as it asks for. The rest of a heap read buffer is made unreadable,
 * so reading past what the device sent is caught (a stack buffer is left
 * alone: its frame is gone before the poison could be lifted). */
#ifndef TESTS_FUZZ_FAKEUSBTRANSPORT_H
#define TESTS_FUZZ_FAKEUSBTRANSPORT_H

#include <pthread.h>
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

	enum class Mode { Transfers, Stream };

	/* While it lives, reads take their bytes from `input`. */
	class Feed
	{
	public:
		explicit Feed(Splitter &input, Mode mode = Mode::Transfers)
		{
			current() = &input;
			mode_() = mode;
		}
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

	static Mode &mode_()
	{
		static Mode mode = Mode::Transfers;
		return mode;
	}

	static DeviceIoRet fakeConnect(const char *, _deviceContext *, void **transport)
	{
		static int token;
		*transport = &token;
		return DEVIO_OK;
	}

	static DeviceIoRet fakeDisConnect(void *, _deviceContext *) { return DEVIO_OK; }

	static DeviceIoRet fakeSend(void *, _deviceContext *, const unsigned char *, size_t,
				    unsigned char *reply, size_t *replyLength)
	{
		if (!reply || !replyLength)
			return DEVIO_OK;
		Splitter *input = current();
		if (!input || !input->more())
			return DEVIO_COMMUNICATE_FAIL;
		const ExactCopy transfer =
			mode_() == Mode::Stream ? input->take(*replyLength) : input->piece();
		const size_t capacity = *replyLength;
		const bool poison = !onStack(reply);
		if (poison)
			ASAN_UNPOISON_MEMORY_REGION(reply, capacity);
		const size_t length = transfer.size() < capacity ? transfer.size() : capacity;
		if (length)
			std::memcpy(reply, transfer.data(), length);
		if (poison)
			ASAN_POISON_MEMORY_REGION(reply + length, capacity - length);
		*replyLength = length;
		return DEVIO_OK;
	}

	static bool onStack(const void *p)
	{
		static const char *low = nullptr;
		static size_t size = 0;
		if (!low) {
			pthread_attr_t attr;
			void *base = nullptr;
			if (pthread_getattr_np(pthread_self(), &attr) == 0) {
				pthread_attr_getstack(&attr, &base, &size);
				pthread_attr_destroy(&attr);
			}
			low = static_cast<const char *>(base);
		}
		const char *c = static_cast<const char *>(p);
		return c >= low && c < low + size;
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
