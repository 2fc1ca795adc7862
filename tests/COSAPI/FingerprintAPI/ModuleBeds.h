/* The simulated fingerprint module the row and road tests stand up: the
 * module with the channel identity and its device settings installed for
 * the test's life, on a fake clock; on USB bulk endpoints, behind a HID
 * key's serial bridge, or on a pseudo-terminal (whose pump the test runs). */
#ifndef TESTS_FINGERPRINTAPI_MODULEBEDS_H
#define TESTS_FINGERPRINTAPI_MODULEBEDS_H

#include <cstring>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "sim/fpmodule/FpDeviceModel.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/hidkey/HidFpModuleBridge.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"
#include "support/FakeClock.h"

namespace fpbeds {

template <class Clock>
struct ModuleBed {
	explicit ModuleBed(cosapi::sim::FpModuleSim::Link link) : sim(link)
	{
		model.setIdentity(devapitest::channelModule());
		FPModuleDevSettings::install(devapitest::settingsFor(model));
	}
	~ModuleBed() { FPModuleDevSettings::restoreDefaults(); }

	Clock clock;
	cosapi::sim::FpModuleSim sim;
	cosapi::sim::FpDeviceModel model{ sim };
	cosapi::sim::FpFingerModel fingers{ sim, &model };
};

/* The module on vendor-class bulk endpoints. */
struct UsbModuleBed : ModuleBed<cosapi::test::FakeClock> {
	UsbModuleBed() : ModuleBed(cosapi::sim::FpModuleSim::Link::Usb) {}

	cosapi::sim::FpUsbEndpoint endpoint{ sim };
};

/* The module behind a HID key's serial bridge. */
struct HidModuleBed : ModuleBed<cosapi::test::FakeClock> {
	HidModuleBed() : ModuleBed(cosapi::sim::FpModuleSim::Link::Serial) {}

	cosapi::sim::HidKeySim hid;
	cosapi::sim::HidFpModuleBridge bridge{ hid, sim };
	cosapi::sim::HidKeyUsbEndpoint endpoint{ hid };
};

/* The module on a pseudo-terminal, on the line clock. */
struct SerialModuleBed : ModuleBed<cosapi::sim::LineClock> {
	SerialModuleBed() : ModuleBed(cosapi::sim::FpModuleSim::Link::Serial) {}

	cosapi::sim::PtyDevice pty;
};

/* 115200 baud, 8 data bits, 150 ms timeout. */
inline _cosDeviceContext serialContext()
{
	_cosDeviceContext context;
	std::memset(&context, 0, sizeof(context));
	context.serial = { 115200, 0, 3, 0, 0 };
	context.hasTimeout = 1;
	context.timeout = 150;
	return context;
}

} /* namespace fpbeds */

#endif
