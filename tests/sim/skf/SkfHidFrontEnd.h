/* Serves the SKF key behind the HID report framing: a request that is a
 * module frame asks for the key's firmware text (module command 0xA9) and
 * is answered with a module frame; anything else is one APDU for the key.
 * Installs itself as the HID simulator's handler while it lives. */
#ifndef TESTS_SIM_SKF_SKFHIDFRONTEND_H
#define TESTS_SIM_SKF_SKFHIDFRONTEND_H

#include "sim/hidkey/HidKeySim.h"
#include "sim/skf/SkfApduServer.h"

namespace cosapi {
namespace sim {

class SkfHidFrontEnd
{
public:
	static constexpr uint8_t kFirmwareCommand = 0xA9;
	/* Module status bytes of the answer. */
	static constexpr uint8_t kModuleOk = 0x00;
	static constexpr uint8_t kModuleUnknownCommand = 0x01;

	SkfHidFrontEnd(HidKeySim &hid, SkfApduServer &server);
	~SkfHidFrontEnd();

	SkfHidFrontEnd(const SkfHidFrontEnd &) = delete;
	SkfHidFrontEnd &operator=(const SkfHidFrontEnd &) = delete;

	static HidKeySim::Bytes answer(SkfApduServer &server, const HidKeySim::Bytes &request);

private:
	HidKeySim &hid_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
