/* Device side of the HID key report framing: joins the request reports of
 * one command, hands the request to a handler and queues the reply as
 * reports. Plug it in with FpSimDevice. Reads with nothing queued get a
 * zero-filled idle report (the extra report the keys send). Reports that
 * break the framing (a first report in the middle of a request, a wrong
 * sequence byte, a new request before the last reply was read) are counted
 * as violations. */
#ifndef TESTS_SIM_HIDKEY_HIDKEYSIM_H
#define TESTS_SIM_HIDKEY_HIDKEYSIM_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

class HidKeySim : public FpSimEndpoint
{
public:
	using Bytes = std::vector<uint8_t>;
	using Handler = std::function<Bytes(const Bytes &request)>;
	/* What a device may do with a request: answer (payload), stay silent
	 * (no payload), and make the next read fail (readFailure). */
	struct Answer {
		std::optional<Bytes> payload;
		DeviceIoRet readFailure = DEVIO_OK;
		/* The first reply report's command byte, when not the layout's. */
		std::optional<uint8_t> commandByte;
	};
	using AnswerHandler = std::function<Answer(const Bytes &request)>;
	/* Also told the command byte of the request's first report. */
	using ChannelAnswerHandler = std::function<Answer(uint8_t commandByte, const Bytes &request)>;

	struct Layout {
		Bytes recvHeader{ 'K', 'R', 'V', 'N' };   /* host to device */
		Bytes sendHeader{ 'K', 'R', 'V', 'N' };   /* device to host */
		bool hasCommandByte = true;
		uint8_t commandByte = 0xC0;
		size_t reportSize = 64;
		/* Requests may carry any command byte (the e-wallet channels). */
		bool anyCommandByte = false;
	};

	/* The legacy keys' reports: one-byte headers F1 (to the key) and F2,
	 * no command byte, 255 bytes. */
	static Layout legacyKeyLayout();

	HidKeySim();
	explicit HidKeySim(const Layout &layout);

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override;

	void setHandler(Handler handler);
	/* Takes the place of the handler while set. */
	void setAnswerHandler(AnswerHandler handler);
	/* Takes the place of both while set. */
	void setChannelAnswerHandler(ChannelAnswerHandler handler);
	/* Queues raw reports read before anything else. */
	void queueReport(const Bytes &report);
	/* The reply reports of a payload as this layout frames them. */
	std::vector<Bytes> frameReply(const Bytes &payload) const;
	std::vector<Bytes> frameReply(const Bytes &payload, uint8_t commandByte) const;
	void failNextRead(DeviceIoRet code);
	/* Called at every transport call, from the calling thread. */
	void setProbe(std::function<void()> probe);

	std::vector<Bytes> writtenReports() const;
	std::vector<Bytes> requests() const;
	size_t reads() const;
	size_t violations() const;
	/* The time-out each transport call carried, 0 for none. */
	std::vector<uint64_t> timeouts() const;

private:
	DeviceIoRet onWrite(const uint8_t *in, size_t inLength);
	DeviceIoRet onRead(uint8_t *out, size_t *outLength);

	Layout layout_;
	mutable std::mutex mutex_;
	Handler handler_;
	AnswerHandler answerHandler_;
	ChannelAnswerHandler channelAnswerHandler_;
	uint8_t requestCommandByte_ = 0;
	std::function<void()> probe_;
	std::deque<Bytes> queue_;
	std::vector<Bytes> written_;
	std::vector<Bytes> requests_;
	Bytes pending_;
	size_t expected_ = 0;
	bool collecting_ = false;
	uint8_t nextSequence_ = 0;
	size_t reads_ = 0;
	size_t violations_ = 0;
	std::vector<uint64_t> timeouts_;
	DeviceIoRet failRead_ = DEVIO_OK;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
