/* Closing a device while other threads are inside a command on it: the
 * close waits for the command to leave the transport, later commands on the
 * handle are refused without touching freed memory, and other handles are
 * not held up. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "support/Eventually.h"

namespace {

constexpr uint32_t kBlockingKind = 301;
constexpr unsigned char kBlock = 'B';

/* One open device of the kind: a send of kBlock stays inside the transport
 * until the test releases it. */
struct BlockingTransport {
	std::mutex mutex;
	std::condition_variable changed;
	int inside = 0;
	bool released = false;
};

std::atomic<int> g_disconnects{ 0 };
std::atomic<int> g_closedUnderASend{ 0 };

DeviceIoRet connectBlocking(const char *, _deviceContext *, void **transport)
{
	*transport = new BlockingTransport();
	return DEVIO_OK;
}

DeviceIoRet disconnectBlocking(void *transport, _deviceContext *)
{
	auto *t = static_cast<BlockingTransport *>(transport);
	g_disconnects++;
	{
		std::lock_guard<std::mutex> lock(t->mutex);
		if (t->inside > 0) {
			/* Freeing it now would pull it from under the sender. */
			g_closedUnderASend++;
			return DEVIO_OK;
		}
	}
	delete t;
	return DEVIO_OK;
}

DeviceIoRet sendBlocking(void *transport, _deviceContext *, const unsigned char *request,
			 size_t length, unsigned char *, size_t *)
{
	auto *t = static_cast<BlockingTransport *>(transport);
	if (length == 0 || request[0] != kBlock)
		return DEVIO_OK;
	std::unique_lock<std::mutex> lock(t->mutex);
	t->inside++;
	t->changed.notify_all();
	t->changed.wait(lock, [&] { return t->released; });
	t->inside--;
	return DEVIO_OK;
}

const DevFuncList kBlockingFuncs = { nullptr, connectBlocking, disconnectBlocking, sendBlocking,
				     nullptr };

using cosapi::test::eventually;

class DisconnectDuringSend : public ::testing::Test
{
protected:
	void SetUp() override
	{
		g_disconnects = 0;
		g_closedUnderASend = 0;
		ASSERT_EQ(DeviceIo_AddUserDeviceType(kBlockingKind, &kBlockingFuncs), DEVIO_OK);
	}
	void TearDown() override { DeviceIo_DeleteUserDeviceType(kBlockingKind); }

	DevHandle *open()
	{
		DevEnumRecord record{};
		record.devType = kBlockingKind;
		std::strcpy(record.path, "blocking");
		DevHandle *handle = nullptr;
		EXPECT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
		return handle;
	}
	static BlockingTransport &transportOf(DevHandle *handle)
	{
		return *static_cast<BlockingTransport *>(handle->transportHandle);
	}
	static DeviceIoRet send(DevHandle *handle, unsigned char what)
	{
		size_t length = 0;
		return DeviceIo_SendCmd_Ex(handle, nullptr, &what, 1, nullptr, &length);
	}
	static bool waitInside(BlockingTransport &t, int count)
	{
		std::unique_lock<std::mutex> lock(t.mutex);
		return t.changed.wait_for(lock, std::chrono::seconds(60),
					  [&] { return t.inside == count; });
	}
	static void release(BlockingTransport &t)
	{
		std::lock_guard<std::mutex> lock(t.mutex);
		t.released = true;
		t.changed.notify_all();
	}
};

TEST_F(DisconnectDuringSend, CloseWaitsForTheSendAndLaterSendsAreRefused)
{
	DevHandle *handle = open();
	ASSERT_NE(handle, nullptr);
	BlockingTransport &transport = transportOf(handle);

	std::atomic<DeviceIoRet> sent{ 0xFFFFFFFFu };
	std::thread sender([&] { sent = send(handle, kBlock); });
	ASSERT_TRUE(waitInside(transport, 1));

	std::atomic<DeviceIoRet> closed{ 0xFFFFFFFFu };
	std::thread closer([&] { closed = DeviceIo_DisConnect_Ex(handle, nullptr); });
	/* The close has begun once a new send on the handle is refused. */
	ASSERT_TRUE(eventually([&] {
		return g_disconnects.load() > 0 || send(handle, 'p') == DEVIO_ARGUMENTBAD;
	}));
	EXPECT_EQ(g_disconnects.load(), 0) << "the transport was closed under a send";
	EXPECT_EQ(closed.load(), 0xFFFFFFFFu);

	release(transport);
	sender.join();
	closer.join();
	EXPECT_EQ(sent.load(), DEVIO_OK);
	EXPECT_EQ(closed.load(), DEVIO_OK);
	EXPECT_EQ(g_disconnects.load(), 1);
	EXPECT_EQ(g_closedUnderASend.load(), 0);

	/* The handle is gone: refused, not followed into freed memory. */
	EXPECT_EQ(send(handle, 'p'), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(g_disconnects.load(), 1);
}

TEST_F(DisconnectDuringSend, OtherHandlesAreNotHeldUp)
{
	DevHandle *busy = open();
	DevHandle *other = open();
	ASSERT_NE(busy, nullptr);
	ASSERT_NE(other, nullptr);
	BlockingTransport &busyTransport = transportOf(busy);
	BlockingTransport &otherTransport = transportOf(other);

	std::thread first([&] { EXPECT_EQ(send(busy, kBlock), DEVIO_OK); });
	ASSERT_TRUE(waitInside(busyTransport, 1));
	/* A second device's send runs beside the held one... */
	std::thread second([&] { EXPECT_EQ(send(other, kBlock), DEVIO_OK); });
	ASSERT_TRUE(waitInside(otherTransport, 1));
	release(otherTransport);
	second.join();
	/* ...and that device closes while the first is still inside its send. */
	EXPECT_EQ(send(other, 'p'), DEVIO_OK);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(other, nullptr), DEVIO_OK);
	EXPECT_EQ(g_disconnects.load(), 1);

	release(busyTransport);
	first.join();
	EXPECT_EQ(DeviceIo_DisConnect_Ex(busy, nullptr), DEVIO_OK);
	EXPECT_EQ(g_closedUnderASend.load(), 0);
}

} /* namespace */
