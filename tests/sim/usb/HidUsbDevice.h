/* The device side of a HID-class device on its interrupt endpoints: each OUT
 * transfer is one request, and each IN transfer delivers one whole reply
 * message. A message longer than the host's read overflows it (-EOVERFLOW,
 * as a babbling device does) and is lost. Records every completed transfer in
 * order and injects faults. */
#ifndef TESTS_SIM_USB_HIDUSBDEVICE_H
#define TESTS_SIM_USB_HIDUSBDEVICE_H

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "sim/usb/UsbDeviceHandler.h"

namespace cosapi {
namespace sim {

class HidUsbDevice : public UsbDeviceHandler
{
public:
	using Bytes = std::vector<uint8_t>;
	using Responder = std::function<Bytes(const Bytes &request)>;

	/* A completed transfer, in the order the device saw them. */
	struct Transfer {
		bool out;   /* host to device */
		Bytes data; /* what moved */
	};

	/* The endpoints of UsbDeviceDesc::hidClass. */
	explicit HidUsbDevice(uint8_t in = 0x81, uint8_t out = 0x02);

	/* Each accepted request is answered with responder(request); an empty
	 * answer queues nothing. */
	void respondWith(Responder responder);
	void queueReply(Bytes message);
	/* The next `count` transfers on the endpoint end with `status`. */
	void failNext(uint8_t endpoint, int status, unsigned count = 1);
	/* While set, OUT transfers are not taken (the device NAKs). */
	void holdOut(bool hold);
	/* Each OUT transfer takes at most this many bytes (kAll by default). */
	static constexpr size_t kAll = static_cast<size_t>(-1);
	void acceptAtMost(size_t bytes);

	std::vector<Transfer> transfers() const;
	/* Data of the accepted OUT transfers, in order. */
	std::vector<Bytes> requests() const;
	/* Sizes the host asked for in its IN transfers, in order. */
	std::vector<size_t> readSizes() const;
	/* Transfers ended on the endpoint, failed ones included. */
	unsigned attempts(uint8_t endpoint) const;

	int onOut(uint8_t endpoint, const uint8_t *data, size_t length) override;
	int onOutPartial(uint8_t endpoint, const uint8_t *data, size_t length,
			 size_t &accepted) override;
	int onIn(uint8_t endpoint, size_t capacity, Bytes &reply) override;

private:
	bool takeFailureLocked(uint8_t endpoint, int &status);

	const uint8_t in_;
	const uint8_t out_;
	mutable std::mutex mutex_;
	Responder responder_;
	std::deque<Bytes> replies_;
	std::map<uint8_t, std::deque<int>> failures_;
	std::map<uint8_t, unsigned> attempts_;
	std::vector<Transfer> transfers_;
	std::vector<size_t> readSizes_;
	bool holdOut_ = false;
	size_t acceptAtMost_ = kAll;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
