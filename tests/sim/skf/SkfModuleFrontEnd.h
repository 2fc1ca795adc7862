/* Serves the SKF key behind the module simulator's framings: APDUs behind
 * the "KRVN" tag on the vendor-class USB link, APDUs inside module frames
 * on the serial link. The module command 0xA9 answers with the key's
 * firmware text, as the keys' module core does. Installs itself as the
 * simulator's handler; scripted replies still come first. */
#ifndef TESTS_SIM_SKF_SKFMODULEFRONTEND_H
#define TESTS_SIM_SKF_SKFMODULEFRONTEND_H

#include "sim/fpmodule/FpModuleSim.h"
#include "sim/skf/SkfApduServer.h"

namespace cosapi {
namespace sim {

class SkfModuleFrontEnd
{
public:
	static constexpr uint8_t kFirmwareCommand = 0xA9;

	SkfModuleFrontEnd(FpModuleSim &sim, SkfApduServer &server);
	~SkfModuleFrontEnd();

	SkfModuleFrontEnd(const SkfModuleFrontEnd &) = delete;
	SkfModuleFrontEnd &operator=(const SkfModuleFrontEnd &) = delete;

	/* The answer to one request as the key gives it. */
	static FpReply answer(SkfApduServer &server, const FpRequest &request);

private:
	FpModuleSim &sim_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
