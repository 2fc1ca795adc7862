/* The device side of a simulated device as FpSimDevice plugs it in: one
 * call per transport entry-point call of the I/O dispatcher. */
#ifndef TESTS_SIM_FPMODULE_FPSIMENDPOINT_H
#define TESTS_SIM_FPMODULE_FPSIMENDPOINT_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/DeviceIo.h"

namespace cosapi {
namespace sim {

class FpSimEndpoint
{
public:
	virtual ~FpSimEndpoint() = default;

	/* ctx->mode selects the phase (1 write, 2 bulk read, 4 interrupt read). */
	virtual DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
				    uint8_t *out, size_t *outLength) = 0;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
