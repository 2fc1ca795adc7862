/*
 * Acts as the responder of a ScsiDeviceSim and sorts each command. The exact vendor write block
 * carries a framed command sector: it is deciphered when the channel is enciphered, parsed, logged
 * and passed to its handler, whose answers queue in pending_. The exact read block hands out the
 * next pending answer, or idle when none is queued, enciphered the same way. Any other block goes
 * to the raw handler that matches it best. One mutex guards all state; each path copies what it
 * needs under the lock and calls handlers with the lock released, so a handler can call the disk's
 * setters without deadlock.
 */
#include "sim/disk/DiskSim.h"

#include <algorithm>

namespace cosapi {
namespace sim {

namespace {

constexpr uint8_t kIllegalRequest = 0x05;
constexpr uint8_t kInvalidField = 0x24;

// Upper-case hex with spaces for error texts, such as 3B 02 05.
std::string hex(const DiskBytes &bytes)
{
	static const char digits[] = "0123456789ABCDEF";
	std::string out;
	for (uint8_t b : bytes) {
		if (!out.empty())
			out += ' ';
		out += digits[b >> 4];
		out += digits[b & 0x0F];
	}
	return out;
}

// A reply carrying only data, used on the success paths.
ScsiReply good(DiskBytes data = {})
{
	ScsiReply reply;
	reply.data = std::move(data);
	return reply;
}

} /* namespace */

DiskAnswer DiskAnswer::ok(DiskBytes data)
{
	return withStatus(0x00, std::move(data));
}

DiskAnswer DiskAnswer::withStatus(uint8_t status, DiskBytes data)
{
	DiskAnswer answer;
	answer.status = status;
	answer.data = std::move(data);
	return answer;
}

DiskAnswer DiskAnswer::idleSector()
{
	DiskAnswer answer;
	answer.idle = true;
	return answer;
}

DiskAnswer DiskAnswer::rawSector(DiskBytes sector)
{
	DiskAnswer answer;
	answer.sector = std::move(sector);
	return answer;
}

const DiskBytes &DiskSim::writeBlock()
{
	static const DiskBytes block = { 0x3B, 0x02, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x4F, 0 };
	return block;
}

const DiskBytes &DiskSim::readBlock()
{
	static const DiskBytes block = { 0x3C, 0x01, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x4F, 0 };
	return block;
}

DiskSim::DiskSim(ScsiDeviceSim &scsi)
{
	// Replaces the responder, so every command the SCSI sim receives now goes through execute.
	scsi.respondWith([this](const ScsiCommand &command) { return execute(command); });
}

void DiskSim::setKey(const DiskBytes &key)
{
	std::lock_guard<std::mutex> lock(mutex_);
	key_ = key;
}

void DiskSim::setChannelEnciphered(bool enciphered)
{
	std::lock_guard<std::mutex> lock(mutex_);
	channel_ = enciphered;
}

bool DiskSim::channelEnciphered() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return channel_;
}

void DiskSim::onCommand(uint8_t command, CommandHandler handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Registering a command again replaces the earlier handler instead of adding a second one.
	for (auto &entry : commands_) {
		if (entry.first == command) {
			entry.second = std::move(handler);
			return;
		}
	}
	commands_.emplace_back(command, std::move(handler));
}

void DiskSim::onStream(CommandHandler handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	stream_ = std::move(handler);
}

void DiskSim::onRawWrite(const DiskBlock &block, DiskCipher cipher, RawWrite handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Entries keep their registration order; a write entry leaves read null and a read entry
	// leaves write null, which raw() uses to match the direction.
	raws_.push_back(Raw{ block, cipher, std::move(handler), nullptr });
}

void DiskSim::onRawRead(const DiskBlock &block, DiskCipher cipher, RawRead handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	raws_.push_back(Raw{ block, cipher, nullptr, std::move(handler) });
}

void DiskSim::onRawWrite(const DiskBytes &prefix, DiskCipher cipher, RawWrite handler)
{
	onRawWrite(DiskBlock::prefix(prefix), cipher, std::move(handler));
}

void DiskSim::onRawRead(const DiskBytes &prefix, DiskCipher cipher, RawRead handler)
{
	onRawRead(DiskBlock::prefix(prefix), cipher, std::move(handler));
}

void DiskSim::script(Answers answers)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Whatever answers were still pending are dropped.
	pending_.assign(answers.begin(), answers.end());
}

std::vector<DiskCdb> DiskSim::log() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return log_;
}

std::vector<DiskSector> DiskSim::sectors() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return sectors_;
}

std::vector<std::string> DiskSim::protocolErrors() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return errors_;
}

std::vector<DiskBytes> DiskSim::unknownBlocks() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return unknown_;
}

void DiskSim::clearLog()
{
	std::lock_guard<std::mutex> lock(mutex_);
	log_.clear();
	// Errors and unknown blocks are kept.
	sectors_.clear();
}

// Reads channel_, so the caller must hold mutex_.
bool DiskSim::enciphers(DiskCipher cipher) const
{
	return cipher == DiskCipher::Always || (cipher == DiskCipher::Channel && channel_);
}

ScsiReply DiskSim::refuse(const std::string &why)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		errors_.push_back(why);
	}
	ScsiReply reply;
	reply.status = ScsiDeviceSim::kCheckCondition;
	reply.sense = ScsiDeviceSim::senseData(kIllegalRequest, kInvalidField, 0x00);
	return reply;
}

ScsiReply DiskSim::execute(const ScsiCommand &command)
{
	// Both the block and the direction must agree; the write block sent as a read falls through to
	// the raw handlers.
	if (command.commandBlock == writeBlock() && command.toDevice)
		return framedWrite(command);
	if (command.commandBlock == readBlock() && !command.toDevice)
		return framedRead(command);
	return raw(command);
}

ScsiReply DiskSim::framedWrite(const ScsiCommand &command)
{
	DiskBytes sector = command.dataOut;
	DiskBytes key;
	bool channel = false;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		key = key_;
		channel = channel_;
	}
	// A framed write must be exactly one 512-byte sector, whether or not it is enciphered.
	if (sector.size() != DiskSimCodec::kSector)
		return refuse("command sector of " + std::to_string(sector.size()) + " bytes");
	if (channel) {
		sector = DiskSimCodec::aes256Ecb(key, sector, false);
		if (sector.empty())
			return refuse("sector cannot be deciphered");
	}
	DiskSector parsed = DiskSimCodec::parseCommand(sector);
	CommandHandler handler;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// The sector is logged before its parse is judged, so refused sectors still show in log().
		log_.push_back(DiskCdb{ command.commandBlock, true, sector, 0 });
		// A stream parse is tried only when the command parse failed and a stream handler exists.
		if (!parsed.ok && stream_) {
			DiskSector asStream = DiskSimCodec::parseStream(sector);
			if (asStream.ok)
				parsed = asStream;
		}
		if (parsed.ok) {
			sectors_.push_back(parsed);
			if (parsed.stream) {
				handler = stream_;
			} else {
				for (const auto &entry : commands_)
					if (entry.first == parsed.command)
						handler = entry.second;
			}
			// lastCommand_ tags the answer sectors built later. Clearing pending_ drops the
			// previous command's leftover answers before the new handler's answers are added.
			lastCommand_ = parsed.command;
			pending_.clear();
		}
	}
	// A refused sector leaves pending_ and lastCommand_ as they were.
	if (!parsed.ok)
		return refuse("command sector: " + parsed.error);
	/* A command the disk does not know is answered with status 0E. */
	Answers answers = handler ? handler(parsed.body) : reply(DiskAnswer::withStatus(0x0E));
	// Answers are appended rather than assigned, so anything queued while the handler ran unlocked
	// is kept ahead of them.
	std::lock_guard<std::mutex> lock(mutex_);
	pending_.insert(pending_.end(), answers.begin(), answers.end());
	// Once the sector parses, the write itself succeeds; the command's status comes back in the
	// answer sector.
	return good();
}

// Reads lastCommand_, so the caller must hold mutex_.
DiskBytes DiskSim::sectorOf(const DiskAnswer &answer) const
{
	if (answer.sector)
		return *answer.sector;
	if (answer.idle)
		return DiskSimCodec::idle();
	DiskBytes sector = DiskSimCodec::answer(lastCommand_, answer.status, answer.data);
	if (answer.badCrc)
		sector[8 + answer.data.size()] ^= 0x01;
	return sector;
}

ScsiReply DiskSim::framedRead(const ScsiCommand &command)
{
	std::lock_guard<std::mutex> lock(mutex_);
	log_.push_back(DiskCdb{ command.commandBlock, false, {}, command.dataInLength });
	// An empty queue answers with the idle sector.
	DiskAnswer answer = DiskAnswer::idleSector();
	if (!pending_.empty()) {
		answer = pending_.front();
		pending_.pop_front();
	}
	DiskBytes sector = sectorOf(answer);
	// Only whole 16-byte blocks are enciphered; a raw sector of another size, or a cipher failure,
	// goes out plain.
	if (channel_ && sector.size() % 16 == 0) {
		DiskBytes enciphered = DiskSimCodec::aes256Ecb(key_, sector, true);
		if (!enciphered.empty())
			sector = enciphered;
	}
	// The sector is cut or zero-filled to the host's transfer length after enciphering; a 512-byte
	// answer read with length 1024 gets 512 plain zero bytes after it.
	sector.resize(command.dataInLength, 0x00);
	return good(sector);
}

ScsiReply DiskSim::raw(const ScsiCommand &command)
{
	// A placeholder, replaced by the first match.
	Raw match{ DiskBlock::exact({}), DiskCipher::Plain, nullptr, nullptr };
	bool found = false;
	DiskBytes key;
	bool enciphered = false;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		for (const Raw &entry : raws_) {
			const bool direction = command.toDevice ? entry.write != nullptr
								: entry.read != nullptr;
			// A later entry wins only when it fixes more bytes; on a tie the first one registered
			// stays, so an entry fixing 3 bytes beats one fixing 2.
			if (direction && entry.block.matches(command.commandBlock) &&
			    (!found || entry.block.fixedBytes() > match.block.fixedBytes())) {
				match = entry;
				found = true;
			}
		}
		key = key_;
		enciphered = found && enciphers(match.cipher);
	}
	// The unknown block is logged and recorded, then refused with sense code 20 rather than the 24
	// that refuse() gives.
	if (!found) {
		std::lock_guard<std::mutex> lock(mutex_);
		log_.push_back(DiskCdb{ command.commandBlock, command.toDevice, command.dataOut,
					command.dataInLength });
		errors_.push_back("unknown command block " + hex(command.commandBlock));
		unknown_.push_back(command.commandBlock);
		ScsiReply reply;
		reply.status = ScsiDeviceSim::kCheckCondition;
		reply.sense = ScsiDeviceSim::senseData(kIllegalRequest, 0x20, 0x00);
		return reply;
	}
	if (command.toDevice) {
		DiskBytes data = command.dataOut;
		if (enciphered) {
			// Raw data is deciphered before logging, so the log shows it plain.
			data = DiskSimCodec::aes256Ecb(key, data, false);
			if (data.empty())
				return refuse("raw data cannot be deciphered");
		}
		{
			std::lock_guard<std::mutex> lock(mutex_);
			log_.push_back(DiskCdb{ command.commandBlock, true, data, 0 });
		}
		// The handler runs outside the lock on a copy of the matched entry.
		if (!match.write(command.commandBlock, data))
			return refuse("raw write refused");
		return good();
	}
	{
		std::lock_guard<std::mutex> lock(mutex_);
		log_.push_back(DiskCdb{ command.commandBlock, false, {}, command.dataInLength });
	}
	std::optional<DiskBytes> data = match.read(command.commandBlock, command.dataInLength);
	if (!data)
		return refuse("raw read refused");
	DiskBytes out = *data;
	// The data is fitted to the transfer length before enciphering, so the cipher covers the whole
	// transfer; a length that is not a multiple of 16 makes enciphering fail, and the command is
	// refused.
	out.resize(command.dataInLength, 0x00);
	if (enciphered) {
		out = DiskSimCodec::aes256Ecb(key, out, true);
		if (out.empty())
			return refuse("raw data cannot be enciphered");
	}
	return good(out);
}

} /* namespace sim */
} /* namespace cosapi */
