/*
 * Simulates a boot ROM that records each write transfer as a Command, applies it to a sparse byte
 * map of flash, and queues exactly one reply per command. Each read transfer hands back the oldest
 * queued reply whole. Erase, write and run change the flash map and the erased and running flags,
 * and replyAt swaps in a scripted reply by command index. All state sits behind one mutex, so a
 * test thread can inspect flash, commands and flags while another thread drives sendCmd.
 */
#include "sim/loaders/BootRomSim.h"

#include <algorithm>

namespace cosapi {
namespace sim {

namespace {

// Reads four bytes from offset at as a little-endian value. Callers check the length first: erase
// needs exactly 12 bytes, which keeps offsets 1 and 5 in range.
uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
	return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
	       static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

constexpr uint32_t kFlash = 0x80000000u;

} /* namespace */

void BootRomSim::replyAt(size_t index, const Bytes &reply)
{
	std::lock_guard<std::mutex> lock(mutex_);
	faults_[index] = reply;
}

DeviceIoRet BootRomSim::sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
				uint8_t *out, size_t *outLength)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!ctx)
		return DEVIO_ARGUMENTBAD;
	if (ctx->mode == 1) {
		if (!in || !inLength)
			return DEVIO_ARGUMENTBAD;
		Command c;
		c.wire.assign(in, in + inLength);
		c.code = in[0];
		Bytes reply = { 0x00, 0x00 };
		const size_t index = commands_.size();
		// Erase removes every written byte in [address, address + size). Comparing the offset
		// it->first - address with size avoids forming address + size. With address 0x80000000 and
		// size 0x1000, bytes 0x80000000 to 0x80000FFF read FF again.
		if (c.code == 0x22 && inLength == 12) {
			c.address = le32(c.wire, 1);
			const uint32_t size = le32(c.wire, 5);
			for (auto it = flash_.begin(); it != flash_.end();)
				it = (it->first >= c.address && it->first - c.address < size)
					     ? flash_.erase(it)
					     : std::next(it);
			erased_ = true;
		} else if (c.code == 0x21 && inLength >= 10 && in[5] == 0x01) {
			c.address = le32(c.wire, 1);
			c.length = static_cast<size_t>(in[6]) | static_cast<size_t>(in[7]) << 8;
			// The length field is low byte first at offsets 6 and 7, and the data starts at offset
			// 10, so a 256-byte write is 266 bytes on the wire. Any other size gets status 00 02
			// and nothing is written.
			if (inLength != 10 + c.length)
				reply = { 0x00, 0x02 };
			else
				for (size_t i = 0; i < c.length; ++i)
					flash_[c.address + static_cast<uint32_t>(i)] = in[10 + i];
		} else if (c.code == 0x12) {
			running_ = true;
		} else if (c.code != 0x10) {
			reply = { 0x00, 0x01 };
		}
		// The scripted reply is looked up by this command's index. It replaces the status, but the
		// flash change above has already happened.
		auto fault = faults_.find(index);
		if (fault != faults_.end())
			reply = fault->second;
		commands_.push_back(c);
		out_.push_back(reply);
		return DEVIO_OK;
	}
	if (!out || !outLength)
		return DEVIO_ARGUMENTBAD;
	if (out_.empty())
		return DEVIO_TIMEOUT;
	const Bytes reply = out_.front();
	// The reply leaves the queue before the size check, so a reply too large for the caller's
	// buffer is dropped.
	out_.erase(out_.begin());
	if (reply.size() > *outLength)
		return DEVIO_BUFFER_TOO_SMALL;
	std::copy(reply.begin(), reply.end(), out);
	*outLength = reply.size();
	return DEVIO_OK;
}

BootRomSim::Bytes BootRomSim::flash() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	Bytes out;
	if (flash_.empty())
		return out;
	// The image spans 0x80000000 up to the highest written address, with gaps read as FF. Bytes
	// written only below 0x80000000 yield an empty image.
	const uint32_t end = flash_.rbegin()->first + 1;
	for (uint32_t a = kFlash; a < end; ++a) {
		auto it = flash_.find(a);
		out.push_back(it == flash_.end() ? 0xFF : it->second);
	}
	return out;
}

std::vector<BootRomSim::Command> BootRomSim::commands() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return commands_;
}

bool BootRomSim::running() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return running_;
}

bool BootRomSim::erased() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return erased_;
}

} /* namespace sim */
} /* namespace cosapi */
