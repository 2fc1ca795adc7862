/* A device side for tests: records what the host writes, answers IN
 * transfers from queued messages or a responder, and injects faults. */
#ifndef TESTS_SIM_USB_SCRIPTEDUSBDEVICE_H
#define TESTS_SIM_USB_SCRIPTEDUSBDEVICE_H

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "sim/usb/UsbDeviceHandler.h"

namespace cosapi {
namespace sim {

class ScriptedUsbDevice : public UsbDeviceHandler
{
public:
	using Bytes = std::vector<uint8_t>;
	using Responder = std::function<Bytes(const Bytes &request)>;

	/* Each accepted OUT transfer is answered with responder(request),
	 * queued on IN endpoint `in` (an empty answer queues nothing). */
	void respondWith(Responder responder, uint8_t in = 0x81);
	/* One message for the IN endpoint; a message longer than a transfer
	 * asks for is served over several transfers. */
	void queueIn(uint8_t endpoint, Bytes message);
	/* The next `count` transfers on the endpoint end with `status`
	 * (-EPIPE: stall, -ENODEV: device gone). */
	void failNext(uint8_t endpoint, int status, unsigned count = 1);
	/* While set, OUT transfers are not accepted (the device NAKs). */
	void holdOut(bool hold);

	/* Data of the accepted OUT transfers on the endpoint, in order. */
	std::vector<Bytes> received(uint8_t endpoint) const;
	/* Transfers ended on the endpoint, failed ones included. */
	unsigned attempts(uint8_t endpoint) const;

	int onOut(uint8_t endpoint, const uint8_t *data, size_t length) override;
	int onIn(uint8_t endpoint, size_t capacity, Bytes &reply) override;

private:
	bool takeFailure(uint8_t endpoint, int &status);

	mutable std::mutex mutex_;
	Responder responder_;
	uint8_t responseEndpoint_ = 0x81;
	std::map<uint8_t, std::deque<Bytes>> queued_;
	std::map<uint8_t, std::deque<int>> failures_;
	std::map<uint8_t, std::vector<Bytes>> received_;
	std::map<uint8_t, unsigned> attempts_;
	bool holdOut_ = false;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
