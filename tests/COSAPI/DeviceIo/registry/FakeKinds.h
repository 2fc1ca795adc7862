/* Device kinds whose entry points are test doubles, for the dispatcher tests.
 * Each of the three fake kinds enumerates what its record says and counts
 * and records the calls of its transport. */
#ifndef TESTS_COSAPI_DEVICEIO_REGISTRY_FAKEKINDS_H
#define TESTS_COSAPI_DEVICEIO_REGISTRY_FAKEKINDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"

namespace cosapi {
namespace test {

struct FakeKind {
	/* Enumeration: paths written one after another with their NULs and a
	 * final NUL; or raw bytes as they are. Length and count can be forced. */
	std::vector<std::string> paths;
	std::vector<uint8_t> raw;
	bool useRaw = false;
	bool forceLength = false;
	size_t length = 0;
	bool forceCount = false;
	size_t count = 0;
	DeviceIoRet enumResult = DEVIO_OK;

	DeviceIoRet connectResult = DEVIO_OK;
	DeviceIoRet disconnectResult = DEVIO_OK;
	DeviceIoRet sendResult = DEVIO_OK;
	DeviceIoRet resetResult = DEVIO_OK;

	/* What the calls saw. */
	std::vector<void *> enumContexts;
	std::string connectPath;
	_deviceContext *lastContext = nullptr;
	void *lastTransport = nullptr;
	const unsigned char *lastRequest = nullptr;
	size_t lastRequestLength = 0;
	unsigned char *lastReply = nullptr;
	size_t *lastReplyLength = nullptr;
	int connects = 0;
	int disconnects = 0;
	int sends = 0;
	int resets = 0;
	/* The transport handle Connect hands out. */
	int token = 0;
};

/* Three kinds; their state is reset by resetFakeKinds(). */
extern FakeKind g_fakeKinds[3];
extern const DevFuncList g_fakeFuncLists[3];
void resetFakeKinds();

} /* namespace test */
} /* namespace cosapi */

#endif
