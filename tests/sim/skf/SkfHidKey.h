/* An SKF key on the HID key transport, for tests: its APDUs travel inside
 * module frames, the frames in HID key reports on channel byte D0, and an
 * emulated HID device reaches them through the endpoint.
 *
 *   SkfHidKey key(settings);
 *   bed.addDevice(UsbDeviceDesc::hidClass(vid, pid, 5), &key.endpoint);
 *   ... key.model, key.hid.violations(), key.sim.protocolErrors() */
#ifndef TESTS_SIM_SKF_SKFHIDKEY_H
#define TESTS_SIM_SKF_SKFHIDKEY_H

#include "sim/fpmodule/FpModuleSim.h"
#include "sim/hidkey/HidFpModuleBridge.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/skf/SkfKeyModel.h"
#include "sim/skf/SkfModuleFrontEnd.h"

namespace cosapi {
namespace sim {

class SkfHidKey
{
public:
	static constexpr uint8_t kChannelByte = 0xD0;

	explicit SkfHidKey(const SkfKeyModel::Settings &settings = SkfKeyModel::Settings());
	~SkfHidKey();

	SkfHidKey(const SkfHidKey &) = delete;
	SkfHidKey &operator=(const SkfHidKey &) = delete;

	SkfKeyModel model;
	SkfApduServer server;
	HidKeySim hid;
	FpModuleSim sim;
	SkfModuleFrontEnd frontEnd;
	HidFpModuleBridge bridge;
	HidKeyUsbEndpoint endpoint;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
