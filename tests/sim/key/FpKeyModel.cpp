/*
 * Models a fingerprint key's firmware at the APDU level. answer() decodes each command with
 * decode(), logs it, and first serves any queued override. It then tries the device commands, and
 * finally hands the command to the command set of the chosen flavour (skf or fe). Those sets share
 * one state machine: a start command sets op_, and each later state query advances it through
 * stateAnswer using the presented finger, the touch count and the slot map. Match and list queries
 * read the results back. Every public entry takes mutex_, so the private helpers assume it is
 * held.
 */
#include "sim/key/FpKeyModel.h"

#include <algorithm>

namespace cosapi {
namespace sim {

namespace {

using Bytes = FpKeyModel::Bytes;

/* State bytes of the key firmware. */
constexpr uint8_t kEnrollWaiting = 0xE0, kEnrollDone = 0xE1, kEnrollCancel = 0xE3,
		  kEnrollGood = 0xE4, kEnrollNoFinger = 0xE7, kEnrollFull = 0xE9;
constexpr uint8_t kVerifyWaiting = 0xF0, kVerifyDone = 0xF1, kVerifyFail = 0xF2,
		  kVerifyCancel = 0xF3, kVerifyNoFinger = 0xF4;
constexpr uint8_t kIdle = 0x00; /* busy/idle: no operation */
constexpr size_t kSlots = 10;
constexpr size_t kEntry = 32;

// The status word is appended big-endian, so 0x6A82 becomes 6A 82.
Bytes sw(Bytes data, uint16_t word)
{
	data.push_back(static_cast<uint8_t>(word >> 8));
	data.push_back(static_cast<uint8_t>(word));
	return data;
}

Bytes ok(Bytes data = {})
{
	return sw(std::move(data), 0x9000);
}

} /* namespace */

FpKeyModel::FpKeyModel(Flavour flavour) : flavour_(flavour)
{
	// The default user id is the 32 bytes A0 through BF.
	userId_.resize(32);
	for (size_t i = 0; i < userId_.size(); ++i)
		userId_[i] = static_cast<uint8_t>(0xA0 + i);
	serial_ = { 'K', 'V', '0', '1', '2', '3', '4', '5' };
}

// A command of at most 3 bytes gives ok == false.
FpKeyModel::Decoded FpKeyModel::decode(const Bytes &a)
{
	Decoded d;
	if (a.size() < 4)
		return d;
	d.cla = a[0];
	d.ins = a[1];
	d.p1 = a[2];
	d.p2 = a[3];
	const size_t n = a.size();
	// Case 1 has header only.
	if (n == 4) {
		d.ok = true;
		return d;
	}
	// Case 2 in short form: one Le byte, where 00 stays 0.
	if (n == 5) {
		d.le = a[4];
		d.ok = true;
		return d;
	}
	// This is the extended form, used only when the byte count matches. For example, 80 F1 00 00
	// 00 00 03 x y z is 10 = 7 + 3 bytes, with 3 data bytes and no Le.
	if (a[4] == 0x00 && n >= 7) {
		const size_t first = (static_cast<size_t>(a[5]) << 8) | a[6];
		if (n == 7) {
			d.le = first; /* or Lc 0 without data: the same bytes */
			d.ok = true;
			return d;
		}
		// Extended data, optionally followed by a 2-byte Le.
		if (n == 7 + first || n == 9 + first) {
			d.data.assign(a.begin() + 7, a.begin() + 7 + first);
			if (n == 9 + first)
				d.le = (static_cast<size_t>(a[7 + first]) << 8) | a[8 + first];
			d.ok = true;
			return d;
		}
	}
	// This is the short form, including a leading 00 that did not fit the extended form. For
	// example, 80 F5 00 00 00 10 (6 bytes) decodes as Lc 0 with Le 0x10.
	const size_t lc = a[4];
	if (n == 5 + lc || n == 6 + lc) {
		d.data.assign(a.begin() + 5, a.begin() + 5 + lc);
		if (n == 6 + lc)
			d.le = a[5 + lc];
		d.ok = true;
	}
	return d;
}

void FpKeyModel::present(std::optional<uint32_t> finger)
{
	std::lock_guard<std::mutex> lock(mutex_);
	presented_ = finger;
}

void FpKeyModel::setWaitingFirst(bool on)
{
	std::lock_guard<std::mutex> lock(mutex_);
	waitingFirst_ = on;
}

void FpKeyModel::setEnrollTouches(unsigned touches)
{
	std::lock_guard<std::mutex> lock(mutex_);
	touchesNeeded_ = touches;
}

void FpKeyModel::storeFinger(uint8_t slot, uint32_t finger)
{
	std::lock_guard<std::mutex> lock(mutex_);
	slots_[slot] = finger;
}

std::map<uint8_t, uint32_t> FpKeyModel::slots() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return slots_;
}

Bytes FpKeyModel::entryFor(uint8_t slot, uint32_t finger)
{
	Bytes entry(kEntry);
	for (size_t i = 0; i < kEntry; ++i)
		entry[i] = static_cast<uint8_t>((finger * 31u + slot * 7u + i * 13u) & 0xFF);
	entry[0] = slot;
	return entry;
}

void FpKeyModel::setUserId(const Bytes &id)
{
	std::lock_guard<std::mutex> lock(mutex_);
	userId_ = id;
}

void FpKeyModel::setSerial(const Bytes &serial8)
{
	std::lock_guard<std::mutex> lock(mutex_);
	serial_ = serial8;
}

Bytes FpKeyModel::serial() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return serial_;
}

void FpKeyModel::setImage(const Bytes &image, size_t chunkSize)
{
	std::lock_guard<std::mutex> lock(mutex_);
	image_ = image;
	chunkSize_ = chunkSize ? chunkSize : 1;
}

void FpKeyModel::overrideNext(uint8_t ins, const Bytes &payload)
{
	std::lock_guard<std::mutex> lock(mutex_);
	overrides_[ins] = payload;
}

void FpKeyModel::overrideNth(uint8_t ins, size_t nth, const Bytes &payload)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (nth == 0)
		return;
	delayed_[ins] = std::make_pair(nth, payload);
}

std::vector<FpKeyModel::Decoded> FpKeyModel::commands() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return commands_;
}

size_t FpKeyModel::count(uint8_t ins) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return static_cast<size_t>(std::count_if(commands_.begin(), commands_.end(),
						 [ins](const Decoded &d) { return d.ins == ins; }));
}

Bytes FpKeyModel::lastImport() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return lastImport_;
}

Bytes FpKeyModel::answer(const Bytes &apdu)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Every command is logged, malformed ones included, so count() and commands() see all traffic.
	const Decoded d = decode(apdu);
	commands_.push_back(d);
	if (!d.ok)
		return sw({}, 0x6700);
	auto delayed = delayed_.find(d.ins);
	// Each decoded command with this instruction moves the countdown one step, even when an
	// earlier rule answers it. Override payloads are returned as given, with no status word
	// appended.
	if (delayed != delayed_.end() && --delayed->second.first == 0) {
		Bytes payload = delayed->second.second;
		delayed_.erase(delayed);
		return payload;
	}
	auto it = overrides_.find(d.ins);
	if (it != overrides_.end()) {
		Bytes payload = it->second;
		overrides_.erase(it);
		return payload;
	}
	bool handled = false;
	Bytes out = device(d, handled);
	if (handled)
		return out;
	return flavour_ == Flavour::Skf ? skf(d) : fe(d);
}

// The device commands are checked before the class checks of skf and fe, so they answer in every
// flavour.
Bytes FpKeyModel::device(const Decoded &d, bool &handled)
{
	handled = true;
	if (d.cla == 0x80 && d.ins == 0x30) {
		Bytes reply(25, 0x00);
		// The serial sits at offset 9 of a 25-byte zero block.
		std::copy(serial_.begin(), serial_.end(), reply.begin() + 9);
		return ok(reply);
	}
	if (d.cla == 0x80 && d.ins == 0x38) {
		serial_ = d.data;
		return ok();
	}
	if (d.cla == 0x00 && d.ins == 0xFA)
		return ok({ 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88 });
	if (flavour_ == Flavour::ModuleKey && d.cla == 0x80 && d.ins == 0x3A)
		return ok({ 0x01, 0x02, 0x03, 0x04 });
	if (flavour_ == Flavour::ModuleKey && d.cla == 0x80 && d.ins == 0x39)
		return ok(serial_);
	handled = false;
	return {};
}

Bytes FpKeyModel::stateAnswer()
{
	// With no operation running, the last finished or cancelled state is repeated; lastState_ 0 is
	// idle.
	if (op_ == Op::None)
		return ok({ lastState_ ? lastState_ : kIdle });
	const bool enrolling = op_ == Op::Enroll;
	// The "waiting" byte is given once per start and counts no touch.
	if (firstQuery_ && waitingFirst_) {
		firstQuery_ = false;
		return ok({ enrolling ? kEnrollWaiting : kVerifyWaiting });
	}
	// Without a finger the operation stays open and no touch is counted.
	if (!presented_)
		return ok({ enrolling ? kEnrollNoFinger : kVerifyNoFinger });
	if (enrolling) {
		// With 3 touches needed and waiting-first on, the answers are E0, E4, E4, E1: the third
		// query that sees a finger completes the enrolment.
		if (++touches_ < touchesNeeded_)
			return ok({ kEnrollGood });
		op_ = Op::None;
		// The lowest free slot of 0 to 9 is used, even if the same finger is already stored
		// elsewhere. When all 10 slots are taken, the answer is E9 and nothing is stored.
		for (size_t slot = 0; slot < kSlots; ++slot) {
			if (!slots_.count(static_cast<uint8_t>(slot))) {
				slots_[static_cast<uint8_t>(slot)] = *presented_;
				lastState_ = kEnrollDone;
				return ok({ lastState_ });
			}
		}
		lastState_ = kEnrollFull;
		return ok({ lastState_ });
	}
	op_ = Op::None;
	matched_.clear();
	// std::map iterates in slot order, so matched_ and the match list come out in ascending slot
	// order.
	for (const auto &slot : slots_)
		if (slot.second == *presented_)
			matched_.push_back(slot.first);
	lastState_ = matched_.empty() ? kVerifyFail : kVerifyDone;
	return ok({ lastState_ });
}

Bytes FpKeyModel::listAnswer() const
{
	Bytes out;
	// An empty slot map answers only 90 00.
	for (const auto &slot : slots_) {
		if (flavour_ == Flavour::ModuleKey) {
			const Bytes entry = entryFor(slot.first, slot.second);
			out.insert(out.end(), entry.begin(), entry.end());
		} else {
			out.push_back(slot.first);
		}
	}
	return ok(out);
}

Bytes FpKeyModel::matchAnswer() const
{
	Bytes out;
	for (uint8_t slot : matched_) {
		if (flavour_ == Flavour::ModuleKey) {
			const Bytes entry = entryFor(slot, slots_.at(slot));
			out.insert(out.end(), entry.begin(), entry.end());
		} else {
			out.push_back(slot);
		}
	}
	return ok(out);
}

Bytes FpKeyModel::deleteAnswer(const Decoded &d)
{
	/* Module keys: P1 01, P2 = slot + 1; the others: P1 = slot + 1. */
	uint8_t target = d.p1;
	// For example, P1 03 deletes slot 2. A module key with P1 01 and P2 03 does the same. A target
	// of 0 clears every slot.
	if (flavour_ == Flavour::ModuleKey && d.p1 == 0x01)
		target = d.p2;
	if (target == 0) {
		slots_.clear();
		return ok();
	}
	if (!slots_.erase(static_cast<uint8_t>(target - 1)))
		return sw({}, 0x6A82);
	return ok();
}

Bytes FpKeyModel::skf(const Decoded &d)
{
	if (d.cla != 0x80)
		return sw({}, 0x6E00);
	switch (d.ins) {
	case 0x7F:
		return ok(userId_);
	case 0xF1:
		op_ = Op::Enroll;
		touches_ = 0;
		firstQuery_ = true;
		return ok();
	case 0xF2:
		op_ = Op::Verify;
		firstQuery_ = true;
		return ok();
	case 0xF3:
		return deleteAnswer(d);
	case 0xF4:
		// The cancel byte follows the operation running at abort time. With none running it is F3.
		lastState_ = op_ == Op::Enroll ? kEnrollCancel : kVerifyCancel;
		op_ = Op::None;
		return ok();
	case 0xF5:
		// P1 01 returns the slots matched by the last verification; any other P1 is a state query.
		return d.p1 == 0x01 ? matchAnswer() : stateAnswer();
	case 0xF6:
		return listAnswer();
	default:
		return sw({}, 0x6D00);
	}
}

Bytes FpKeyModel::fe(const Decoded &d)
{
	if (d.cla != 0xFE)
		return sw({}, 0x6E00);
	const bool module = flavour_ == Flavour::ModuleKey;
	switch (d.ins) {
	case 0x71:
		op_ = Op::Enroll;
		touches_ = 0;
		firstQuery_ = true;
		return ok();
	case 0x72:
		op_ = Op::Verify;
		firstQuery_ = true;
		return ok();
	case 0x73:
		return deleteAnswer(d);
	case 0x74:
	case 0x10:
		lastState_ = op_ == Op::Enroll ? kEnrollCancel : kVerifyCancel;
		op_ = Op::None;
		return ok();
	case 0x75:
		return d.p1 == 0x01 ? matchAnswer() : stateAnswer();
	case 0x76:
		return listAnswer();
	case 0x77:
		/* Module keys: enrol image, and the firmware version text. */
		return module ? ok({ 'M', 'K', '-', '1', '.', '0' }) : ok();
	case 0x78: {
		// The chunk count is a ceiling. A 7000-byte image with 3400-byte chunks gives 3 chunks,
		// and P2 02 returns bytes 6800 to 6999. setImage keeps chunkSize_ at 1 or more.
		const size_t chunks = (image_.size() + chunkSize_ - 1) / chunkSize_;
		if (d.p1 == 0x00)
			return ok({ kVerifyDone, static_cast<uint8_t>(chunks) });
		const size_t at = static_cast<size_t>(d.p2) * chunkSize_;
		if (at >= image_.size())
			return sw({}, 0x6A82);
		return ok(Bytes(image_.begin() + at,
				image_.begin() + std::min(image_.size(), at + chunkSize_)));
	}
	case 0x79: {
		const size_t chunks = (image_.size() + chunkSize_ - 1) / chunkSize_;
		if (d.p1 == 0x00)
			return ok({ static_cast<uint8_t>(chunks) });
		const size_t at = static_cast<size_t>(d.p2) * chunkSize_;
		if (at >= image_.size())
			return sw({}, 0x6A82);
		return ok(Bytes(image_.begin() + at,
				image_.begin() + std::min(image_.size(), at + chunkSize_)));
	}
	// An imported template is what the export instructions return, and lastImport keeps a copy for
	// checks.
	case 0x7C:
	case 0x7E:
		template_ = d.data;
		lastImport_ = d.data;
		return ok();
	case 0x7D:
	case 0x7F:
		return ok(template_);
	default:
		return sw({}, 0x6D00);
	}
}

} /* namespace sim */
} /* namespace cosapi */
