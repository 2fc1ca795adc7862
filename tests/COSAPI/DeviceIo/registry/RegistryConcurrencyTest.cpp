/* User kinds come and go while another thread enumerates and connects. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "COSAPI/DeviceIo/DevRegistry.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/USBWBF.h"
#include "sim/usb/UsbTestbed.h"
#include "support/TempDir.h"

namespace {

using cosapi::deviceio::DevRegistry;

// Its address is the only transport Connect gives out; send answers DEVIO_UNKOWN for any other
// pointer, so a handle carrying the wrong transport turns up as an unexpected result.
int g_token;

DeviceIoRet oneDevice(void *, char *buffer, size_t *length, size_t *count)
{
	// One path plus the closing empty one: 11 characters, the explicit NUL and the literal's own
	// NUL make 13 bytes.
	static const char paths[] = "user-device\0";
	if (*length < sizeof(paths))
		return DEVIO_BUFFER_TOO_SMALL;
	std::memcpy(buffer, paths, sizeof(paths));
	*length = sizeof(paths);
	*count = 1;
	return DEVIO_OK;
}
DeviceIoRet connect(const char *, _deviceContext *, void **transport)
{
	*transport = &g_token;
	return DEVIO_OK;
}
DeviceIoRet disconnect(void *, _deviceContext *)
{
	return DEVIO_OK;
}
DeviceIoRet send(void *transport, _deviceContext *, const unsigned char *, size_t, unsigned char *,
		 size_t *)
{
	return transport == &g_token ? DEVIO_OK : DEVIO_UNKOWN;
}

const DevFuncList kUser = { oneDevice, connect, disconnect, send, nullptr };

TEST(RegistryConcurrency, UserKindsChangeWhileAnotherThreadUsesTheRegistry)
{
	cosapi::sim::UsbTestbed bed; /* an empty USB bus for the built-in kinds */
	ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
	cosapi::test::TempDir root;
	root.makeDir("sys/class/tty");
	cosapi::test::ScopedRootDir scopedRoot(root.path());

	std::atomic<bool> stop{ false };
	std::atomic<int> unexpected{ 0 };
	// Each cycle adds 300 in a free user slot and 94 in place over the built-in kind, then deletes
	// both; stop is checked only between cycles, so both deletions have run when the thread ends,
	// which the final checks rely on.
	std::thread changer([&] {
		while (!stop.load()) {
			if (DeviceIo_AddUserDeviceType(300, &kUser) != DEVIO_OK ||
			    DeviceIo_AddUserDeviceType(94, &kUser) != DEVIO_OK)
				unexpected++;
			std::this_thread::yield();
			if (DeviceIo_DeleteUserDeviceType(300) != DEVIO_OK ||
			    DeviceIo_DeleteUserDeviceType(94) != DEVIO_OK)
				unexpected++;
		}
	});

	for (int round = 0; round < 15; ++round) {
		DevEnumRecord records[4];
		size_t count = 4;
		// The built-in kinds find nothing on the empty bus and root, so at most the two user kinds
		// report one device each.
		const DeviceIoRet rc = DeviceIo_EnumDevice_Ex(nullptr, records, &count);
		/* Each kind is seen whole or not at all. */
		if (rc != DEVIO_OK || count > 2)
			unexpected++;
		for (size_t i = 0; i < count && i < 4; ++i) {
			if ((records[i].devType != 300 && records[i].devType != 94) ||
			    std::strcmp(records[i].path, "user-device") != 0)
				unexpected++;
		}
		for (int attempt = 0; attempt < 20; ++attempt) {
			DevEnumRecord record{};
			record.devType = 300;
			std::strcpy(record.path, "user-device");
			DevHandle *handle = nullptr;
			const DeviceIoRet connected = DeviceIo_Connect_Ex(&record, nullptr, &handle);
			// DEVIO_DEVTYPE_INVALID means kind 300 was absent at that moment; this is expected and
			// the attempt is skipped.
			if (connected == DEVIO_DEVTYPE_INVALID)
				continue;
			if (connected != DEVIO_OK) {
				unexpected++;
				continue;
			}
			/* The kind may be gone by now; the handle still works. */
			size_t length = 0;
			if (DeviceIo_SendCmd_Ex(handle, nullptr, nullptr, 0, nullptr, &length) !=
				    DEVIO_OK ||
			    DeviceIo_DisConnect_Ex(handle, nullptr) != DEVIO_OK)
				unexpected++;
		}
	}
	stop = true;
	changer.join();
	EXPECT_EQ(unexpected.load(), 0);
	// With the changer stopped, slot 84 holds the built-in KV124 list again and slot 112 is free.
	EXPECT_EQ(DevRegistry::instance().funcs(84), &g_USBWBF_KV124_FuncList);
	EXPECT_EQ(DevRegistry::instance().code(112), 0u);
}

} /* namespace */
