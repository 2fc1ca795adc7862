/*
 * Answers command APDUs by matching them against the registered headers in registration order,
 * under one lock. A matching command with Le gets either its data or a 6C correction. One without
 * Le stores the data as pending and announces it with 61 xx. GET RESPONSE then drains the pending
 * data in pieces of at most chunk_ bytes; each piece but the last ends in a new 61 xx, and the
 * last ends in the stored status word. Any other command clears the pending data.
 */
#include "sim/ccid/T0Card.h"

#include <algorithm>

namespace cosapi {
namespace sim {

namespace {

T0Card::Bytes withStatus(T0Card::Bytes data, uint16_t statusWord)
{
	data.push_back(static_cast<uint8_t>(statusWord >> 8));
	data.push_back(static_cast<uint8_t>(statusWord));
	return data;
}

/* An Le byte of 00 asks for 256. */
size_t leValue(uint8_t le)
{
	return le ? le : 256;
}

} /* namespace */

void T0Card::on(Bytes header, Bytes data, uint16_t statusWord)
{
	std::lock_guard<std::mutex> lock(mutex_);
	entries_.push_back({ std::move(header), std::move(data), statusWord });
}

void T0Card::setChunk(size_t chunk)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Clamped to 1..256; e.g. 0 becomes 1 and 300 becomes 256.
	chunk_ = std::min<size_t>(std::max<size_t>(chunk, 1), 256);
}

std::vector<T0Card::Bytes> T0Card::commands() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return commands_;
}

std::function<T0Card::Bytes(const T0Card::Bytes &)> T0Card::responder()
{
	return [this](const Bytes &command) { return answer(command); };
}

T0Card::Bytes T0Card::announce()
{
	const size_t next = std::min(pending_.size(), chunk_);
	// xx is the length of the next piece; 256 casts to 00, which T=0 reads as 256.
	return { 0x61, static_cast<uint8_t>(next) };
}

T0Card::Bytes T0Card::answer(const Bytes &command)
{
	std::lock_guard<std::mutex> lock(mutex_);
	commands_.push_back(command);

	const bool getResponse = command.size() == 5 && command[0] == 0x00 &&
				 command[1] == 0xC0 && command[2] == 0x00 && command[3] == 0x00;
	if (getResponse) {
		if (pending_.empty())
			return { 0x6F, 0x00 };
		const size_t le = leValue(command[4]);
		const size_t available = std::min(pending_.size(), chunk_);
		// Le must name the next piece exactly; e.g. with 100 bytes pending, chunk 64 and Le 10,
		// the reply is 6C 40 and the data stays pending.
		if (le != available)
			return { 0x6C, static_cast<uint8_t>(available) };
		Bytes part(pending_.begin(), pending_.begin() + static_cast<long>(le));
		pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(le));
		if (pending_.empty())
			return withStatus(part, pendingStatus_);
		Bytes more = announce();
		part.insert(part.end(), more.begin(), more.end());
		return part;
	}

	// Any command other than GET RESPONSE drops data left from an earlier command, whether or not
	// it matches.
	pending_.clear();
	for (const Entry &entry : entries_) {
		const Bytes &h = entry.header;
		// The first entry whose header starts the command and leaves zero or one extra byte wins;
		// a command with more extra bytes falls through to later entries.
		if (command.size() < h.size() || !std::equal(h.begin(), h.end(), command.begin()))
			continue;
		if (command.size() == h.size()) {
			/* No Le: data waits for GET RESPONSE. */
			if (entry.data.empty())
				return withStatus(Bytes(), entry.statusWord);
			pending_ = entry.data;
			pendingStatus_ = entry.statusWord;
			return announce();
		}
		if (command.size() == h.size() + 1) {
			const size_t le = leValue(command.back());
			// Data over 256 bytes cannot be named in one 6C, so it is sent whole whatever Le says.
			if (le != entry.data.size() && entry.data.size() <= 256)
				return { 0x6C, static_cast<uint8_t>(entry.data.size()) };
			return withStatus(entry.data, entry.statusWord);
		}
	}
	return { 0x6D, 0x00 };
}

} /* namespace sim */
} /* namespace cosapi */
