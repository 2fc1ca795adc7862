/*
 * Simulates a boot ROM behind a UART. Each write is one frame that take decodes, records as an Op
 * and answers by appending a reply to tx_; reads pull exact byte counts out of tx_. Memory is a
 * sparse map in which untouched addresses read FF, and each address combines the base set by
 * opcode 0x20 with the frame's 16-bit offset. replyAt, corruptDigest and setVersion change how
 * later frames are answered, and waitForReset lets a test block until the reset opcode arrives.
 * One mutex guards everything, and resetSeen_ is signalled under it.
 */
#include "sim/loaders/Rom7361Sim.h"

#include <algorithm>

#include <openssl/sha.h>

namespace cosapi {
namespace sim {

namespace {

constexpr uint32_t kMarkerAddress = 0x20003000;

} /* namespace */

Rom7361Sim::Rom7361Sim(const Bytes &routine) : routine_(routine)
{
}

void Rom7361Sim::replyAt(size_t index, const Bytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	faults_[index] = data;
}

void Rom7361Sim::corruptDigest()
{
	std::lock_guard<std::mutex> lock(mutex_);
	corruptDigest_ = true;
}

void Rom7361Sim::setVersion(const Bytes &text)
{
	std::lock_guard<std::mutex> lock(mutex_);
	version_ = text;
}

Rom7361Sim::Bytes Rom7361Sim::memory(uint32_t address, size_t length) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	Bytes out;
	for (size_t i = 0; i < length; ++i) {
		auto it = memory_.find(address + static_cast<uint32_t>(i));
		out.push_back(it == memory_.end() ? 0xFF : it->second);
	}
	return out;
}

std::vector<Rom7361Sim::Op> Rom7361Sim::ops() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return ops_;
}

bool Rom7361Sim::wasReset() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return reset_;
}

bool Rom7361Sim::waitForReset(std::chrono::milliseconds cap) const
{
	std::unique_lock<std::mutex> lock(mutex_);
	return resetSeen_.wait_for(lock, cap, [this] { return reset_; });
}

// Every reply is 00 00, then the data length high byte first, then the data; a 32-byte digest goes
// out as 00 00 00 20 followed by the digest.
void Rom7361Sim::reply(const Bytes &data)
{
	tx_.push_back(0x00);
	tx_.push_back(0x00);
	tx_.push_back(static_cast<uint8_t>(data.size() >> 8));
	tx_.push_back(static_cast<uint8_t>(data.size()));
	tx_.insert(tx_.end(), data.begin(), data.end());
}

DeviceIoRet Rom7361Sim::sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
				uint8_t *out, size_t *outLength)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!ctx)
		return DEVIO_ARGUMENTBAD;
	if (ctx->mode == 1) {
		// A null buffer with length zero is still taken, as an empty frame that is recorded and
		// never answered.
		if (!in && inLength)
			return DEVIO_ARGUMENTBAD;
		take(Bytes(in, in + inLength), ctx);
		return DEVIO_OK;
	}
	if (!out || !outLength)
		return DEVIO_ARGUMENTBAD;
	const size_t need = *outLength;
	// A short read discards whatever was pending, so a later read cannot pick up the remains of an
	// earlier reply.
	if (tx_.size() < need) {
		tx_.clear();
		return DEVIO_TIMEOUT;
	}
	std::copy(tx_.begin(), tx_.begin() + static_cast<long>(need), out);
	tx_.erase(tx_.begin(), tx_.begin() + static_cast<long>(need));
	return DEVIO_OK;
}

void Rom7361Sim::take(const Bytes &f, const _deviceContext *ctx)
{
	Op op;
	op.timeoutMs = ctx->hasTimeout ? ctx->timeout : 0;
	// Frames shorter than six bytes or not starting with 'R' are recorded with opcode 0 and get no
	// reply, so the host's read times out. They still use up an index for replyAt.
	if (f.size() < 6 || f[0] != 'R') {
		ops_.push_back(op);
		return;
	}
	op.opcode = f[1];
	op.offset = static_cast<uint16_t>(f[2] << 8 | f[3]);
	op.length = static_cast<uint16_t>(f[4] << 8 | f[5]);
	op.dataLength = f.size() - 6;
	op.data.assign(f.begin() + 6, f.end());
	op.base = base_;
	const size_t index = ops_.size();
	ops_.push_back(op);
	const Bytes data(f.begin() + 6, f.end());
	// The base fills the upper 16 bits and the offset the lower; base 0x2000 with offset 0x3000
	// gives 0x20003000.
	const uint32_t address = static_cast<uint32_t>(base_) << 16 | op.offset;

	auto fault = faults_.find(index);
	if (fault != faults_.end()) {
		reply(fault->second);
		return;
	}
	switch (op.opcode) {
	case 0x14:
		reply(version_);
		break;
	case 0x10:
		reply({});
		break;
	case 0x20:
		base_ = op.offset;
		// After two zero bytes, the answer carries the new base low byte first.
		reply({ 0x00, 0x00, static_cast<uint8_t>(base_), static_cast<uint8_t>(base_ >> 8) });
		break;
	case 0x30: {
		Bytes read;
		for (uint32_t i = 0; i < op.length; ++i) {
			auto it = memory_.find(address + i);
			read.push_back(it == memory_.end() ? 0xFF : it->second);
		}
		reply(read);
		break;
	}
	case 0x31:
	case 0x45:
		for (size_t i = 0; i < data.size(); ++i)
			memory_[address + static_cast<uint32_t>(i)] = data[i];
		reply({});
		break;
	case 0x42: {
		/* Pages of 2 KiB: the erased range reads FF again. */
		const uint32_t pages = data.size() == 4 ? static_cast<uint32_t>(
			data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3]) : 0;
		// The page count is big-endian in exactly four data bytes, otherwise zero; two pages erase
		// 4096 bytes starting at the address.
		for (uint32_t i = 0; i < pages * 2048u; ++i)
			memory_.erase(address + i);
		reply({});
		break;
	}
	case 0x81: {
		Bytes code;
		for (size_t i = 0; i < routine_.size(); ++i) {
			auto it = memory_.find(address + static_cast<uint32_t>(i));
			code.push_back(it == memory_.end() ? 0xFF : it->second);
		}
		// The marker is written only when the bytes at the address match the whole routine; the
		// reply is empty either way.
		if (code == routine_) {
			const uint8_t marker[4] = { 0xAA, 0x55, 0xAA, 0x55 };
			for (uint32_t i = 0; i < 4; ++i)
				memory_[kMarkerAddress + i] = marker[i];
		}
		reply({});
		break;
	}
	case 0x82: {
		if (data.size() != 9) {
			reply({ 0x01 });
			break;
		}
		// Start and length are big-endian in the first eight data bytes; a ninth byte must be
		// present but is not read. The digest stays in digest_ until opcode 0x83 returns it.
		const uint32_t start = static_cast<uint32_t>(data[0] << 24 | data[1] << 16 |
							     data[2] << 8 | data[3]);
		const uint32_t length = static_cast<uint32_t>(data[4] << 24 | data[5] << 16 |
							      data[6] << 8 | data[7]);
		Bytes range;
		for (uint32_t i = 0; i < length; ++i) {
			auto it = memory_.find(start + i);
			range.push_back(it == memory_.end() ? 0xFF : it->second);
		}
		digest_.assign(SHA256_DIGEST_LENGTH, 0);
		SHA256(range.data(), range.size(), digest_.data());
		// Flipping bits of the first byte makes the digest differ from a host-side hash of the
		// same range.
		if (corruptDigest_)
			digest_[0] ^= 0x5A;
		reply({});
		break;
	}
	case 0x83:
		reply(digest_);
		break;
	case 0x84:
		// Reset sets the flag and wakes waitForReset but queues no reply.
		reset_ = true;
		resetSeen_.notify_all();
		break;
	default:
		// Unknown opcodes are answered with the single data byte EE.
		reply({ 0xEE });
		break;
	}
}

} /* namespace sim */
} /* namespace cosapi */
