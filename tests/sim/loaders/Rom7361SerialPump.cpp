#include "sim/loaders/Rom7361SerialPump.h"

#include <chrono>
#include <cstring>

#include "sim/loaders/Rom7361Sim.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace cosapi {
namespace sim {

namespace {

constexpr size_t kHeader = 6;      /* "R", opcode, offset, length field */
constexpr size_t kReplyHeader = 4; /* two status bytes, data length */

bool carriesData(uint8_t opcode)
{
	return opcode == 0x31 || opcode == 0x42 || opcode == 0x45 || opcode == 0x82;
}

} /* namespace */

Rom7361SerialPump::Rom7361SerialPump(Rom7361Sim &rom, PtyDevice &pty, LineClock *clock)
    : rom_(rom), pty_(pty), clock_(clock), thread_([this] { run(); })
{}

Rom7361SerialPump::~Rom7361SerialPump()
{
	stop_ = true;
	thread_.join();
}

size_t Rom7361SerialPump::frontFrameLength() const
{
	if (rx_.size() < kHeader)
		return 0;
	size_t length = kHeader;
	if (rx_[0] == 'R' && carriesData(rx_[1]))
		length += static_cast<size_t>(rx_[4] << 8 | rx_[5]);
	return rx_.size() >= length ? length : 0;
}

std::vector<uint8_t> Rom7361SerialPump::exchange(const std::vector<uint8_t> &frame)
{
	_deviceContext ctx;
	std::memset(&ctx, 0, sizeof(ctx));
	ctx.mode = DEVIO_MODE_WRITE_ONLY;
	if (rom_.sendCmd(&ctx, frame.data(), frame.size(), nullptr, nullptr) != DEVIO_OK)
		return {};
	ctx.mode = DEVIO_MODE_READ_ONLY;
	std::vector<uint8_t> reply(kReplyHeader);
	size_t length = reply.size();
	if (rom_.sendCmd(&ctx, nullptr, 0, reply.data(), &length) != DEVIO_OK)
		return {};
	const size_t following = static_cast<size_t>(reply[2] << 8 | reply[3]);
	if (following) {
		reply.resize(kReplyHeader + following);
		length = following;
		if (rom_.sendCmd(&ctx, nullptr, 0, reply.data() + kReplyHeader, &length) !=
		    DEVIO_OK)
			return {};
	}
	return reply;
}

void Rom7361SerialPump::run()
{
	while (!stop_) {
		const std::vector<uint8_t> in = pty_.readAvailable(10);
		rx_.insert(rx_.end(), in.begin(), in.end());
		for (size_t length = frontFrameLength(); length; length = frontFrameLength()) {
			const std::vector<uint8_t> frame(rx_.begin(),
							 rx_.begin() + static_cast<long>(length));
			rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(length));
			const std::vector<uint8_t> reply = exchange(frame);
			if (!reply.empty())
				pty_.write(reply);
			else if (clock_)
				clock_->quietOnce();
		}
		if (in.empty())
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

} /* namespace sim */
} /* namespace cosapi */
