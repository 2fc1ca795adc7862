/* Plugs an FpModuleSim (USB link) into an emulated USB device as its
 * endpoint handler: a bulk OUT transfer is one write to the module, a bulk
 * IN transfer takes the module's next reply packet (and waits while there
 * is none, so the host's read times out as on a real bus), the interrupt
 * IN endpoint delivers the simulator's interrupt packet.
 *
 *   FpModuleSim sim(FpModuleSim::Link::Usb);
 *   FpUsbEndpoint endpoint(sim);
 *   bed.addDevice(UsbDeviceDesc::vendorClass(vid, pid, 5), &endpoint); */
#ifndef TESTS_SIM_FPMODULE_FPUSBENDPOINT_H
#define TESTS_SIM_FPMODULE_FPUSBENDPOINT_H

#include "sim/usb/UsbDeviceHandler.h"

namespace cosapi {
namespace sim {

class FpModuleSim;

class FpUsbEndpoint : public UsbDeviceHandler
{
public:
	static constexpr uint8_t kInterruptIn = 0x83;

	explicit FpUsbEndpoint(FpModuleSim &sim) : sim_(sim) {}

	int onOut(uint8_t endpoint, const uint8_t *data, size_t length) override;
	int onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t> &reply) override;

private:
	FpModuleSim &sim_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
