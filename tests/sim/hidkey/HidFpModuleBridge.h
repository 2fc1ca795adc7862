/* A fingerprint module behind the HID key report framing, for tests: the
 * module frame each request carries goes to an FpModuleSim (its serial link
 * takes bare frames), and the module's answer goes back as reply reports.
 * A module that stays silent queues nothing (reads get idle reports); one
 * that drops off the bus makes the next read fail with COMMUNICATE_FAIL.
 *
 *   HidKeySim hid;
 *   FpModuleSim module(FpModuleSim::Link::Serial);
 *   FpDeviceModel model(module);
 *   HidFpModuleBridge bridge(hid, module);
 *   FpSimDevice device(hid);
 */
#ifndef TESTS_SIM_HIDKEY_HIDFPMODULEBRIDGE_H
#define TESTS_SIM_HIDKEY_HIDFPMODULEBRIDGE_H

#include "sim/fpmodule/FpModuleSim.h"
#include "sim/hidkey/HidKeySim.h"

namespace cosapi {
namespace sim {

class HidFpModuleBridge
{
public:
	/* Becomes hid's answer handler; both must outlive the bridge's use. */
	HidFpModuleBridge(HidKeySim &hid, FpModuleSim &module);
	~HidFpModuleBridge();

	HidFpModuleBridge(const HidFpModuleBridge &) = delete;
	HidFpModuleBridge &operator=(const HidFpModuleBridge &) = delete;

private:
	HidKeySim &hid_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
