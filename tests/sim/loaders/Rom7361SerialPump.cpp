/*
 * Bridges a SerialPump's byte stream to a Rom7361Sim. feed buffers incoming bytes, cuts whole
 * frames off the front and passes each through the ROM as one write and one or two reads. Each
 * reply is appended to out_, which takeOutput hands to the pump. frames_ counts the frames cut,
 * and the pump reads it through its third callback.
 */
#include "sim/loaders/Rom7361SerialPump.h"

#include <cstring>

#include "sim/loaders/Rom7361Sim.h"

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
    : rom_(rom),
      pump_({ [this](const uint8_t *data, size_t length) { feed(data, length); },
	      [this] { return takeOutput(); }, [this] { return frames_; } },
	    pty, clock)
{}

Rom7361SerialPump::~Rom7361SerialPump() = default;

size_t Rom7361SerialPump::frontFrameLength() const
{
	if (rx_.size() < kHeader)
		return 0;
	size_t length = kHeader;
	// Only 'R' frames with a data-carrying opcode add their big-endian length field; R 31 00 10 00
	// 08 plus 8 bytes makes a 14-byte frame. Any other six bytes form a frame alone, even without
	// the 'R'.
	if (rx_[0] == 'R' && carriesData(rx_[1]))
		length += static_cast<size_t>(rx_[4] << 8 | rx_[5]);
	return rx_.size() >= length ? length : 0;
}

std::vector<uint8_t> Rom7361SerialPump::exchange(const std::vector<uint8_t> &frame)
{
	_deviceContext ctx;
	// A zeroed context has no time-out, so the ROM records timeoutMs 0 for commands arriving this
	// way.
	std::memset(&ctx, 0, sizeof(ctx));
	ctx.mode = DEVIO_MODE_WRITE_ONLY;
	if (rom_.sendCmd(&ctx, frame.data(), frame.size(), nullptr, nullptr) != DEVIO_OK)
		return {};
	ctx.mode = DEVIO_MODE_READ_ONLY;
	std::vector<uint8_t> reply(kReplyHeader);
	size_t length = reply.size();
	if (rom_.sendCmd(&ctx, nullptr, 0, reply.data(), &length) != DEVIO_OK)
		return {};
	// Every ROM reply starts with 00 00 and a big-endian data length, so the 4-byte header read
	// tells how many more bytes to fetch. A command the ROM leaves unanswered makes the header
	// read time out, and that frame adds nothing to out_.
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

void Rom7361SerialPump::feed(const uint8_t *data, size_t length)
{
	rx_.insert(rx_.end(), data, data + length);
	for (size_t n = frontFrameLength(); n; n = frontFrameLength()) {
		const std::vector<uint8_t> frame(rx_.begin(), rx_.begin() + static_cast<long>(n));
		rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(n));
		++frames_;
		const std::vector<uint8_t> reply = exchange(frame);
		out_.insert(out_.end(), reply.begin(), reply.end());
	}
}

std::vector<uint8_t> Rom7361SerialPump::takeOutput()
{
	std::vector<uint8_t> out;
	out.swap(out_);
	return out;
}

} /* namespace sim */
} /* namespace cosapi */
