/*
 * Adapts USB transfers to an FpSimEndpoint: each bulk OUT becomes a mode 1 sendCmd, and each IN
 * becomes a mode 2 sendCmd sized to the transfer's capacity.
 */
#include "sim/loaders/TransferUsbBridge.h"

#include <cstring>

namespace cosapi {
namespace sim {

namespace {

constexpr uint8_t kInterruptIn = 0x83;

} /* namespace */

int TransferUsbBridge::onOut(uint8_t, const uint8_t *data, size_t length)
{
	_deviceContext ctx;
	std::memset(&ctx, 0, sizeof(ctx));
	ctx.mode = 1;
	return endpoint_.sendCmd(&ctx, data, length, nullptr, nullptr) == DEVIO_OK ? 0 : -EPROTO;
}

int TransferUsbBridge::onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply)
{
	// The interrupt IN endpoint never gets data here; it stays pending.
	if (endpoint == kInterruptIn)
		return kPending;
	_deviceContext ctx;
	std::memset(&ctx, 0, sizeof(ctx));
	ctx.mode = 2;
	reply.assign(capacity, 0);
	size_t length = capacity;
	const DeviceIoRet ret = endpoint_.sendCmd(&ctx, nullptr, 0, reply.data(), &length);
	// A time-out means nothing is ready yet, so the transfer waits instead of failing.
	if (ret == DEVIO_TIMEOUT)
		return kPending;
	if (ret != DEVIO_OK)
		return -EPROTO;
	reply.resize(length);
	return 0;
}

} /* namespace sim */
} /* namespace cosapi */
