#include "sim/hidkey/HidKeyUsbEndpoint.h"

#include <openssl/crypto.h>

namespace cosapi {
namespace sim {

namespace {

/* umockdev's thread outlives the test: release the crypto library's
 * per-thread state the module's answers made there. */
struct ThreadCryptoRelease {
	~ThreadCryptoRelease() { OPENSSL_thread_stop(); }
};

} /* namespace */

int HidKeyUsbEndpoint::onOut(uint8_t, const uint8_t *data, size_t length)
{
	ThreadCryptoRelease release;
	_deviceContext ctx{};
	ctx.mode = 1;
	return hid_.sendCmd(&ctx, data, length, nullptr, nullptr) == DEVIO_OK ? 0 : -EPIPE;
}

int HidKeyUsbEndpoint::onIn(uint8_t, size_t capacity, std::vector<uint8_t> &reply)
{
	ThreadCryptoRelease release;
	_deviceContext ctx{};
	ctx.mode = 2;
	reply.assign(capacity, 0);
	size_t length = capacity;
	const DeviceIoRet result = hid_.sendCmd(&ctx, nullptr, 0, reply.data(), &length);
	if (result != DEVIO_OK) {
		reply.clear();
		return -EPIPE;
	}
	reply.resize(length);
	return 0;
}

} /* namespace sim */
} /* namespace cosapi */
