#include "sim/fpmodule/FpUsbEndpoint.h"

#include <errno.h>

#include <openssl/crypto.h>

#include "sim/fpmodule/FpModuleSim.h"

namespace cosapi {
namespace sim {

namespace {

constexpr uint32_t kModeWrite = 1;
constexpr uint32_t kModeBulkRead = 2;
constexpr uint32_t kModeInterruptRead = 4;

/* The calls come on umockdev's thread, which lives on after the test: the
 * crypto library's per-thread state that the module's answers make there
 * (random generators, error queue) is released before returning. */
struct ThreadCryptoRelease {
	~ThreadCryptoRelease() { OPENSSL_thread_stop(); }
};

} /* namespace */

int FpUsbEndpoint::onOut(uint8_t, const uint8_t *data, size_t length)
{
	ThreadCryptoRelease release;
	_deviceContext ctx{};
	ctx.mode = kModeWrite;
	return sim_.sendCmd(&ctx, data, length, nullptr, nullptr) == DEVIO_OK ? 0 : -EPIPE;
}

int FpUsbEndpoint::onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply)
{
	ThreadCryptoRelease release;
	_deviceContext ctx{};
	ctx.mode = endpoint == kInterruptIn ? kModeInterruptRead : kModeBulkRead;
	reply.assign(capacity, 0);
	size_t length = capacity;
	const DeviceIoRet result = sim_.sendCmd(&ctx, nullptr, 0, reply.data(), &length);
	if (result == DEVIO_OK) {
		reply.resize(length);
		return 0;
	}
	reply.clear();
	/* Nothing to say yet: the transfer waits for the next reply. A dropped
	 * connection looks like a stalled pipe. */
	return result == DEVIO_TIMEOUT ? kPending : -EPIPE;
}

} /* namespace sim */
} /* namespace cosapi */
