/*
 * Emulates the disk controller behind a HidKeySim: answer parses each framed request, records it
 * and dispatches on the command byte. A B1 request draws a 16-byte challenge from a xorshift
 * generator and keeps it pending. The next AC (verify) or AE (change) block consumes that
 * challenge, unmasks the PIN bytes with it and compares them with pin_, counting down tries_. AD
 * sets the lock flag. Tests can queue replacement replies and read back every command, block and
 * challenge.
 */
#include "sim/disk/VerinDiskModel.h"

#include <algorithm>
#include <iterator>

namespace cosapi {
namespace sim {

namespace {

using Bytes = VerinDiskModel::Bytes;

/* The disk firmware's position tables (test values): where a verify block
 * carries filler, and where a change block carries the new PIN. */
constexpr std::array<uint8_t, 16> kFillerAt = { 0, 3, 4, 7, 9, 10, 13, 14,
						17, 19, 20, 23, 25, 26, 28, 31 };
// The two tables hold complementary positions of a 32-byte block, so each selects 16 bytes and
// leaves the other 16.
constexpr std::array<uint8_t, 16> kNewPinAt = { 1, 2, 5, 6, 8, 11, 12, 15,
						16, 18, 21, 22, 24, 27, 29, 30 };

constexpr uint8_t kHead[] = { 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00 };
// Replies differ from requests only in the fifth head byte.
constexpr uint8_t kReplyHead[] = { 0xEF, 0x01, 0xFF, 0xFF, 0x07, 0x00 };

/* A reply frame: head, length of what follows the length field, command,
 * data, status word. */
Bytes reply(uint8_t command, const Bytes &data, uint16_t status)
{
	Bytes out(std::begin(kReplyHead), std::end(kReplyHead));
	// The length counts command, data and status: a 16-byte challenge gives 19, sent as 00 13.
	const size_t length = 1 + data.size() + 2;
	out.push_back(static_cast<uint8_t>(length >> 8));
	out.push_back(static_cast<uint8_t>(length));
	out.push_back(command);
	out.insert(out.end(), data.begin(), data.end());
	out.push_back(static_cast<uint8_t>(status >> 8));
	out.push_back(static_cast<uint8_t>(status));
	return out;
}

bool inTable(const std::array<uint8_t, 16> &table, size_t position)
{
	for (uint8_t p : table)
		if (p == position)
			return true;
	return false;
}

/* The block bytes at the positions in (or out of) the table, in order, each
 * XORed with the challenge byte of its rank. */
Bytes unmask(const Bytes &block, const std::array<uint8_t, 16> &table, bool inside,
	     const Bytes &challenge)
{
	// challenge[out.size()] is the rank of the selected byte. With kFillerAt and inside false,
	// positions 1 and 2 are the first two selected, so they take challenge bytes 0 and 1. A
	// 32-byte block selects 16 bytes either way, matching the 16-byte challenge.
	Bytes out;
	for (size_t position = 0; position < block.size(); ++position)
		if (inTable(table, position) == inside)
			out.push_back(static_cast<uint8_t>(block[position] ^ challenge[out.size()]));
	return out;
}

} /* namespace */

VerinDiskModel::VerinDiskModel(HidKeySim &hid) : hid_(hid), pin_(16, '1')
{
	// Registers answer as the HID handler; the destructor clears it so hid never calls into a
	// destroyed model.
	hid_.setHandler([this](const Bytes &request) { return answer(request); });
}

VerinDiskModel::~VerinDiskModel()
{
	hid_.setHandler(nullptr);
}

void VerinDiskModel::setPin(const Bytes &pin)
{
	std::lock_guard<std::mutex> lock(mutex_);
	pin_ = pin;
	// Setting a PIN also restores the full count of tries.
	tries_ = kTries;
}

Bytes VerinDiskModel::pin() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pin_;
}

unsigned VerinDiskModel::triesLeft() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return tries_;
}

bool VerinDiskModel::locked() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return locked_;
}

void VerinDiskModel::replaceReply(uint8_t command, const Bytes &raw)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Replacements queue per command, and the earliest one queued for a command is used first.
	replacements_.emplace_back(command, raw);
}

std::vector<uint8_t> VerinDiskModel::commands() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return commands_;
}

std::vector<Bytes> VerinDiskModel::pinBlocks() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return blocks_;
}

std::vector<Bytes> VerinDiskModel::challenges() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return challenges_;
}

size_t VerinDiskModel::badFrames() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return badFrames_;
}

Bytes VerinDiskModel::answer(const Bytes &request)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Bytes out;
	/* head, length (2), command */
	const size_t headLength = sizeof(kHead);
	// A B1 request with no body has length 1 and is 6 + 2 + 1 + 2 = 11 bytes long.
	const bool headOk = request.size() >= headLength + 3 &&
			    std::equal(std::begin(kHead), std::end(kHead), request.begin());
	const size_t length = headOk ? (size_t(request[headLength]) << 8 | request[headLength + 1]) : 0;
	/* The length counts the command and the body; two bytes close the frame. */
	if (!headOk || length == 0 || request.size() != headLength + 2 + length + 2) {
		++badFrames_;
		out = reply(0x00, {}, 0x6700);
	} else {
		const uint8_t command = request[headLength + 2];
		const Bytes body(request.begin() + headLength + 3, request.end() - 2);
		const Bytes closing(request.end() - 2, request.end());
		// Recorded before the command-specific checks, so a frame with a bad body or closing still
		// appears in commands() while also counting as bad.
		commands_.push_back(command);
		switch (command) {
		case 0xB1: {
			/* CRC-16/KERMIT of B1, high byte first. */
			if (!body.empty() || closing != Bytes{ 0xA4, 0x02 }) {
				++badFrames_;
				out = reply(command, {}, 0x6700);
				break;
			}
			Bytes challenge(16);
			for (auto &b : challenge) {
				// These are xorshift32 steps (13, 17, 5). The low byte of each state is one
				// challenge byte, so the sequence is the same in every run from the fixed seed.
				counter_ ^= counter_ << 13;
				counter_ ^= counter_ >> 17;
				counter_ ^= counter_ << 5;
				b = static_cast<uint8_t>(counter_);
			}
			// A new B1 replaces any unused challenge.
			pendingChallenge_ = challenge;
			challenges_.push_back(challenge);
			out = reply(command, challenge, 0x9000);
			break;
		}
		case 0xAC:
		case 0xAE:
			if (body.size() != 32 || closing != Bytes{ 0x00, 0x00 }) {
				++badFrames_;
				out = reply(command, {}, 0x6700);
				break;
			}
			// Kept before checking, including blocks that will be refused.
			blocks_.push_back(body);
			out = onPinBlock(command, body);
			break;
		case 0xAD:
			if (!body.empty() || closing != Bytes{ 0x00, 0x00 }) {
				++badFrames_;
				out = reply(command, {}, 0x6700);
				break;
			}
			// Sets the lock flag only; later PIN blocks are still checked as before.
			locked_ = true;
			out = reply(command, {}, 0x9000);
			break;
		default:
			// Unknown command bytes get 6D00 but are still recorded.
			out = reply(command, {}, 0x6D00);
			break;
		}
	}
	// The replacement is keyed by the last entry of commands_ and removed once used. The real
	// reply has already been built and its state changes are kept.
	if (!commands_.empty()) {
		const uint8_t last = commands_.back();
		auto match = std::find_if(replacements_.begin(), replacements_.end(),
					  [last](const auto &r) { return r.first == last; });
		if (match != replacements_.end()) {
			out = match->second;
			replacements_.erase(match);
		}
	}
	return out;
}

Bytes VerinDiskModel::onPinBlock(uint8_t command, const Bytes &block)
{
	/* Each challenge serves one block. */
	if (!pendingChallenge_)
		return reply(command, {}, 0x6985);
	// The challenge is taken before any check, so even a refused or wrong block needs a fresh B1.
	const Bytes challenge = *pendingChallenge_;
	pendingChallenge_.reset();
	if (tries_ == 0)
		return reply(command, {}, 0x6983);
	// For AC the PIN sits at the positions outside kFillerAt. For AE the current PIN sits outside
	// kNewPinAt and the new one inside it.
	const Bytes given = command == 0xAC ? unmask(block, kFillerAt, false, challenge)
					    : unmask(block, kNewPinAt, false, challenge);
	if (given != pin_) {
		--tries_;
		// Starting from 5 tries, the first wrong PIN answers 63C4 and the fifth answers 6983.
		// Later blocks are then refused at the tries check above without being unmasked.
		return reply(command, {}, tries_ == 0 ? 0x6983 : static_cast<uint16_t>(0x63C0 | tries_));
	}
	tries_ = kTries;
	if (command == 0xAE)
		pin_ = unmask(block, kNewPinAt, true, challenge);
	return reply(command, {}, 0x9000);
}

} /* namespace sim */
} /* namespace cosapi */
