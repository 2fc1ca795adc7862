/* Serves a transfer-shaped simulator (one write per request, one read per
 * reply: LockUsbBridge, BootRomSim, FpLoaderSim) on an emulated USB device:
 * a bulk OUT transfer is one write, a bulk IN transfer one read; while the
 * simulator has nothing to give, the IN transfer waits.
 *
 *   BootRomSim rom;
 *   TransferUsbBridge bridge(rom);
 *   bed.addDevice(UsbDeviceDesc::vendorClass(vid, pid, 5), &bridge); */
#ifndef TESTS_SIM_LOADERS_TRANSFERUSBBRIDGE_H
#define TESTS_SIM_LOADERS_TRANSFERUSBBRIDGE_H

#include "sim/fpmodule/FpSimEndpoint.h"
#include "sim/usb/UsbDeviceHandler.h"

namespace cosapi {
namespace sim {

class TransferUsbBridge : public UsbDeviceHandler
{
public:
	explicit TransferUsbBridge(FpSimEndpoint &endpoint) : endpoint_(endpoint) {}

	int onOut(uint8_t endpoint, const uint8_t *data, size_t length) override;
	int onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply) override;

private:
	FpSimEndpoint &endpoint_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
