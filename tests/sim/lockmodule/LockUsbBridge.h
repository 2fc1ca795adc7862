/* Serves a LockModuleSim the way the vendor-class USB link carries lock
 * packets: each write is one transfer of raw packet bytes, each read takes
 * everything the module has answered as one transfer (a read with nothing
 * to give times out). Plug it in with FpSimDevice. */
#ifndef TESTS_SIM_LOCKMODULE_LOCKUSBBRIDGE_H
#define TESTS_SIM_LOCKMODULE_LOCKUSBBRIDGE_H

#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

class LockModuleSim;

class LockUsbBridge : public FpSimEndpoint
{
public:
	explicit LockUsbBridge(LockModuleSim &sim) : sim_(sim) {}

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override;

private:
	LockModuleSim &sim_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
