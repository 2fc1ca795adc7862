/* Plugs a simulator (an FpModuleSim or any FpSimEndpoint) in under the real
 * I/O dispatcher: registers a user device kind whose entry points forward to
 * the simulator, and opens it, so an adapter's bytes go through
 * DeviceIo_SendCmd_Ex as in production. The kind is removed again when the
 * object goes. */
#ifndef TESTS_SIM_FPMODULE_FPSIMDEVICE_H
#define TESTS_SIM_FPMODULE_FPSIMDEVICE_H

#include <cstdint>
#include <string>

#include "COSAPI/DeviceIo/DeviceIo.h"

namespace cosapi {
namespace sim {

class FpModuleSim;
class FpSimEndpoint;

class FpSimDevice
{
public:
	explicit FpSimDevice(FpModuleSim &sim);
	explicit FpSimDevice(FpSimEndpoint &endpoint);
	~FpSimDevice();

	FpSimDevice(const FpSimDevice &) = delete;
	FpSimDevice &operator=(const FpSimDevice &) = delete;

	/* Null when registering or connecting failed (see status()). */
	DevHandle *handle() const { return handle_; }
	DeviceIoRet status() const { return status_; }
	uint32_t kindCode() const { return code_; }

private:
	/* Registers the kind and opens it, once path_ leads to a simulator. */
	void attach();

	std::string path_;
	uint32_t code_;
	DevHandle *handle_ = nullptr;
	DeviceIoRet status_ = DEVIO_OK;
	bool registered_ = false;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
