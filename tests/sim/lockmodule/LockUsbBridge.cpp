/*
 * Connects one LockModuleSim to the endpoint interface. A context whose mode is 1 feeds the input
 * bytes into the simulator. Any other mode drains everything the simulator has queued into the
 * caller's buffer in one piece.
 */
#include "sim/lockmodule/LockUsbBridge.h"

#include <algorithm>

#include "sim/lockmodule/LockModuleSim.h"

namespace cosapi {
namespace sim {

DeviceIoRet LockUsbBridge::sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
				   uint8_t *out, size_t *outLength)
{
	if (!ctx)
		return DEVIO_ARGUMENTBAD;
	if (ctx->mode == 1) {
		if (!in && inLength)
			return DEVIO_ARGUMENTBAD;
		sim_.feed(in, inLength);
		return DEVIO_OK;
	}
	if (!out || !outLength)
		return DEVIO_ARGUMENTBAD;
	const auto answer = sim_.takeOutput();
	if (answer.empty())
		return DEVIO_TIMEOUT;
	// The whole answer goes out at once or not at all; it is never split across reads.
	if (answer.size() > *outLength)
		return DEVIO_BUFFER_TOO_SMALL;
	std::copy(answer.begin(), answer.end(), out);
	*outLength = answer.size();
	return DEVIO_OK;
}

} /* namespace sim */
} /* namespace cosapi */
