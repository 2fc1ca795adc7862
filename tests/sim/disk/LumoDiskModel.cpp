/*
 * Simulates two families of fingerprint disk behind one DiskSim: the Lumo kind, and the kinds that
 * name a PIN type in their commands. The Tax kind also takes APDUs on command 0x00. The
 * constructor picks the sector key and registers the disk-command, stream and raw vendor handlers,
 * and each handler takes the model's mutex. Disk commands and APDUs answer only after a 3B 03
 * write opens the channel. On the Lumo kind that opening needs a device authentication, which
 * deciphers a sector under the reversed random number handed out by the last challenge read.
 * Non-Lumo kinds accept a module image through the stream only after command 0x7A with the
 * settings' guard bytes switches them into the module loader.
 */
#include "sim/disk/LumoDiskModel.h"

#include <algorithm>

#include <openssl/rand.h>

#include "COSAPI/CommandChannel/DiskSettings.h"

namespace cosapi {
namespace sim {

namespace {

using namespace diskcommon;

constexpr size_t kSlots = DiskFingerStore::kSlots;

// Most significant byte first: 0x00000800 becomes 00 00 08 00.
void putBe32(DiskBytes &out, uint32_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(static_cast<uint8_t>(value >> shift));
}

// Appends the two status-word bytes after any data, high byte first, and wraps them as a
// successful disk answer; 0x6985 with no data gives 69 85.
DiskSim::Answers sw(uint16_t word, DiskBytes data = {})
{
	data.push_back(static_cast<uint8_t>(word >> 8));
	data.push_back(static_cast<uint8_t>(word));
	return DiskSim::reply(DiskAnswer::ok(std::move(data)));
}

// True when every byte from index from to the end is zero; from must not pass the size.
bool allZero(const DiskBytes &data, size_t from)
{
	return std::all_of(data.begin() + static_cast<long>(from), data.end(),
			   [](uint8_t b) { return b == 0; });
}

} /* namespace */

LumoDiskModel::LumoDiskModel(DiskSim &disk, Kind kind) : kind_(kind)
{
	const DiskSettings settings = DiskSettings::current();
	// Only the Lumo kind uses key B; every other kind uses key A.
	const auto &key = kind == Kind::Lumo ? settings.sectorKeyB : settings.sectorKeyA;
	disk.setKey(DiskBytes(key.begin(), key.end()));
	disk.setChannelEnciphered(true);
	// Default PIN records for types 0 and 1; the Lumo kind only ever uses type 0.
	pins_[0].value = { '1', '2', '3', '4', '5', '6' };
	pins_[1].value = { '8', '8', '8', '8', '8', '8', '8', '8' };
	lumoPartitions_ = { { 0, 2048, 0x11, DiskBytes(16, 0x00) },
			    { 2048, 8192, 0x24, DiskBytes(16, 0xAB) } };
	// Lumo info sector: four fixed bytes, then three texts laid end to end with no length or
	// terminator between them.
	diskInfo_ = { 0x34, 0x12, 0x02, 0x00 };
	for (const char *text : { "LUMO-A01", "LUMO FINGER DISK", "20260101-0001-XYZ-42" })
		diskInfo_.insert(diskInfo_.end(), text, text + std::char_traits<char>::length(text));

	for (uint8_t c : { 0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56,
			   0x57, 0x58, 0x7A, 0x7E, 0x7F })
		disk.onCommand(c, [this, c](const DiskBytes &body) { return command(c, body); });
	// Only the Tax kind routes command 0x00 to the APDU handler.
	if (kind == Kind::Tax)
		disk.onCommand(0x00, [this](const DiskBytes &body) { return apdu(body); });
	disk.onStream([this](const DiskBytes &body) { return stream(body); });

	auto write = [this](const DiskBytes &cdb, const DiskBytes &data) { return rawWrite(cdb, data); };
	auto read = [this](const DiskBytes &cdb, size_t n) { return rawRead(cdb, n); };
	disk.onRawWrite(channelBlock(), DiskCipher::Channel, write);
	disk.onRawRead(vendorBlock({ 0x3C, 0x04, 0x05 }, { 6 }), DiskCipher::Channel, read);
	disk.onRawWrite(vendorBlock({ 0x3B, 0x09, 0x03 }), DiskCipher::Channel, write);
	// The Lumo kind matches these reads and writes with vendorBlock. The other kinds match exact
	// blocks and also take the serial read, the serial write, the boot-sector write and the ISO
	// sector range.
	if (kind == Kind::Lumo) {
		disk.onRawRead(vendorBlock({ 0x3C, 0x04, 0x02 }), DiskCipher::Channel, read);
		disk.onRawRead(vendorBlock({ 0x3C, 0x06, 0x01 }), DiskCipher::Plain, read);
		/* Enciphered under the reversed random number: deciphered here. */
		disk.onRawWrite(vendorBlock({ 0x3B, 0x07, 0x01 }), DiskCipher::Plain, write);
		disk.onRawRead(vendorBlock({ 0x3C, 0x05, 0x01 }), DiskCipher::Channel, read);
	} else {
		disk.onRawRead(DiskBlock::exact({ 0x3C, 0x04, 0x02 }), DiskCipher::Channel, read);
		disk.onRawRead(DiskBlock::exact({ 0x3C, 0x06, 0x01 }), DiskCipher::Plain, read);
		disk.onRawRead(DiskBlock::exact({ 0x3C, 0x03 }), DiskCipher::Plain, read);
		disk.onRawRead(DiskBlock::exact({ 0x3C, 0x05, 0x01 }), DiskCipher::Plain, read);
		disk.onRawWrite(DiskBlock::exact({ 0x3B, 0x04 }), DiskCipher::Plain, write);
		disk.onRawWrite(DiskBlock::exact({ 0x3B, 0x01 }), DiskCipher::Channel, write);
		disk.onRawWrite(DiskBlock::exact({ 0x3B, 0x07, 0x01 }, { 3 }), DiskCipher::Channel,
				write);
		disk.onRawWrite(sectorRangeBlock({ 0x3B, 0x05, 0x00 }), DiskCipher::Plain, write);
		disk.onRawRead(sectorRangeBlock({ 0x3C, 0x02, 0x00 }), DiskCipher::Plain, read);
	}
}

/* --- set-up --- */

void LumoDiskModel::setSerial(const std::string &serial)
{
	std::lock_guard<std::mutex> lock(mutex_);
	serial_ = serial;
}

void LumoDiskModel::setVersion(const std::string &version)
{
	std::lock_guard<std::mutex> lock(mutex_);
	version_ = version;
}

void LumoDiskModel::setPin(uint8_t type, const DiskBytes &pin)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Replaces the whole record, so the verified state and tries start from a fresh Pin's
	// defaults; any type byte is accepted and creates a new record.
	pins_[type] = Pin{ pin };
}

void LumoDiskModel::setEnrolTouches(unsigned touches)
{
	std::lock_guard<std::mutex> lock(mutex_);
	touches_ = std::max(1u, touches);
}

void LumoDiskModel::presentFinger(std::optional<uint8_t> slot)
{
	std::lock_guard<std::mutex> lock(mutex_);
	present_ = slot;
}

void LumoDiskModel::setLocked(unsigned lun, bool locked)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (lun < locked_.size())
		locked_[lun] = locked;
}

void LumoDiskModel::setLumoPartitions(const std::vector<LumoPartition> &partitions)
{
	std::lock_guard<std::mutex> lock(mutex_);
	lumoPartitions_ = partitions;
}

void LumoDiskModel::setDiskInfo(const DiskBytes &sector)
{
	std::lock_guard<std::mutex> lock(mutex_);
	diskInfo_ = sector;
}

void LumoDiskModel::putIsoSector(uint32_t sector, const DiskBytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	iso_.put(sector, data);
}

void LumoDiskModel::failModuleBlock(size_t index, uint8_t s)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// index counts stream blocks from 0, including refused ones; that block then answers status s
	// and is not stored.
	moduleFailure_ = std::make_pair(index, s);
}

void LumoDiskModel::expectPlatformId(const std::string &id)
{
	std::lock_guard<std::mutex> lock(mutex_);
	platformId_ = id;
}

/* --- state --- */

std::set<uint8_t> LumoDiskModel::fingers() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return fingers_.fingers();
}

bool LumoDiskModel::channelOpen() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return channelOpen_;
}

bool LumoDiskModel::deviceAuthenticated() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return deviceAuthenticated_;
}

unsigned LumoDiskModel::deviceAuthFailures() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return deviceAuthFailures_;
}

bool LumoDiskModel::hostAuthenticated() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	// No verdict yet counts as not authenticated.
	return hostAuth_.verdict().value_or(false);
}

uint8_t LumoDiskModel::tries(uint8_t type) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = pins_.find(type);
	// An unknown type reports 0 tries.
	return it == pins_.end() ? 0 : it->second.tries;
}

bool LumoDiskModel::pinVerified(uint8_t type) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = pins_.find(type);
	return it != pins_.end() && it->second.verified;
}

DiskBytes LumoDiskModel::pin(uint8_t type) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = pins_.find(type);
	return it == pins_.end() ? DiskBytes{} : it->second.value;
}

bool LumoDiskModel::locked(unsigned lun) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return lun < locked_.size() && locked_[lun];
}

std::string LumoDiskModel::writtenSerial() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return writtenSerial_;
}

bool LumoDiskModel::moduleInLoader() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return moduleLoader_;
}

DiskBytes LumoDiskModel::moduleImage() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return moduleImage_;
}

size_t LumoDiskModel::moduleBlocks() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return moduleBlocks_;
}

uint8_t LumoDiskModel::workMode() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return workMode_;
}

DiskBytes LumoDiskModel::initKey() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return initKey_;
}

/* --- disk commands --- */

DiskSim::Answers LumoDiskModel::command(uint8_t command, const DiskBytes &body)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Every disk command is refused until the channel is open.
	if (!channelOpen_)
		return status(kStateInvalid);
	return commandLocked(command, body);
}

DiskSim::Answers LumoDiskModel::pinCommand(uint8_t command, const DiskBytes &body)
{
	/* The QELM family names the PIN first; the Lumo disk has one. */
	const bool typed = kind_ != Kind::Lumo;
	// Typed kinds need at least the type byte.
	if (typed && body.empty())
		return status(kBadData);
	const uint8_t type = typed ? body[0] : 0;
	const DiskBytes rest(body.begin() + (typed ? 1 : 0), body.end());
	// 0x58 creates or replaces the PIN of that type with the rest of the body.
	if (command == 0x58) {
		pins_[type] = Pin{ rest };
		return status(kOk);
	}
	auto it = pins_.find(type);
	if (it == pins_.end())
		return command == 0x52 ? status(kOk, { 1, 0 }) : status(kBadData);
	Pin &p = it->second;
	switch (command) {
	case 0x52:
		return status(kOk, { 0, p.tries });
	case 0x53:
		return p.verify(rest);
	default: /* 0x54 */
		return p.change(rest);
	}
}

DiskSim::Answers LumoDiskModel::commandLocked(uint8_t command, const DiskBytes &body)
{
	if (auto answers = fingers_.command(command, body, present_))
		return *answers;
	switch (command) {
	case 0x01: {
		uint8_t slot = 0;
		if (kind_ == Kind::Lumo) {
			/* The disk picks the lowest free slot. */
			const std::optional<uint8_t> free = fingers_.lowestFree();
			if (!free)
				return status(0x08);
			slot = *free;
		} else {
			// Other kinds name the slot in one byte, which must be below kSlots.
			if (body.size() != 1 || body[0] >= kSlots)
				return status(kBadData);
			slot = body[0];
		}
		return fingers_.enrol(slot, touches_);
	}
	case 0x07:
		return status(kOk);
	case 0x51: {
		if (body.size() != 1)
			return status(kBadData);
		const uint8_t high = body[0] >> 4;
		bool verified = false;
		// Low nibble 1 asks about the PIN whose type is the high nibble; otherwise the high nibble
		// names a finger slot. For example 0x11 checks PIN type 1 and 0x20 checks finger slot 2.
		if ((body[0] & 0x0F) == 0x01) {
			auto it = pins_.find(high);
			verified = it != pins_.end() && it->second.verified;
		} else {
			verified = fingers_.verified(high);
		}
		return status(verified ? kOk : kPinWrong);
	}
	case 0x52:
	case 0x53:
	case 0x54:
		return pinCommand(command, body);
	case 0x58:
		// The Lumo kind knows neither 0x58 nor 0x7A and answers both with 0x0E.
		if (kind_ == Kind::Lumo)
			return status(0x0E);
		return pinCommand(command, body);
	case 0x7A: {
		if (kind_ == Kind::Lumo)
			return status(0x0E);
		const DiskSettings settings = DiskSettings::current();
		// The body must equal the settings' guard bytes exactly before the module loader opens.
		if (body != DiskBytes(settings.moduleLoaderGuard.begin(), settings.moduleLoaderGuard.end()))
			return status(kBadData);
		moduleLoader_ = true;
		return status(kOk);
	}
	case 0x7E:
		// The serial goes back raw, with no length prefix or terminator, unlike the 3C 03 read.
		return status(kOk, DiskBytes(serial_.begin(), serial_.end()));
	case 0x7F:
		return status(kOk, zeroTerminated(version_));
	default:
		return status(0x0E);
	}
}

DiskSim::Answers LumoDiskModel::stream(const DiskBytes &body)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Only non-Lumo kinds in the module loader take stream blocks.
	if (kind_ == Kind::Lumo || !moduleLoader_)
		return status(kStateInvalid);
	/* One block: 8-byte header with the payload length at 6-7. */
	if (body.size() < 8 || body.size() != 8u + static_cast<size_t>(body[6] << 8 | body[7]))
		return status(kBadData);
	// The counter moves before the failure check, so an injected failure still uses up its index;
	// malformed blocks are refused before counting. Example: header bytes 6-7 of 00 10 require a
	// block of 8 + 16 = 24 bytes.
	const size_t index = moduleBlocks_++;
	if (moduleFailure_ && moduleFailure_->first == index)
		return status(moduleFailure_->second);
	// Each stored block keeps its header; moduleImage is the accepted blocks laid end to end.
	moduleImage_.insert(moduleImage_.end(), body.begin(), body.end());
	return status(kOk);
}

DiskSim::Answers LumoDiskModel::apdu(const DiskBytes &body)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A closed channel answers 6985; a class other than 80 or a P2 other than 00 answers 6E00.
	if (!channelOpen_)
		return sw(0x6985);
	if (body.size() < 4 || body[0] != 0x80 || body[3] != 0x00)
		return sw(0x6E00);
	const uint8_t ins = body[1];
	const uint8_t p1 = body[2];
	/* Case 3: Lc and data; case 2: Le alone. */
	DiskBytes data;
	size_t le = 0;
	// Four bytes: no data and Le 0. Five bytes: byte 4 is Le, with 0 meaning 256. More: byte 4 is
	// Lc and must match the remaining length, else 6700, and Le stays 0.
	if (body.size() == 5) {
		le = body[4] ? body[4] : 256;
	} else if (body.size() > 5) {
		if (body.size() != 5u + body[4])
			return sw(0x6700);
		data.assign(body.begin() + 5, body.end());
	}
	switch (ins) {
	case 0x84: {
		// The challenge is Le bytes long, so a bare four-byte command gets an empty one.
		DiskBytes challenge(le);
		RAND_bytes(challenge.data(), static_cast<int>(challenge.size()));
		return sw(0x9000, challenge);
	}
	case 0xA0:
		if (data.size() != 64)
			return sw(0x6700);
		initKey_ = data;
		return sw(0x9000);
	case 0xA2:
		return sw(0x9000, DiskBytes(65, 0x04));
	case 0xA4:
		if (p1 > 3)
			return sw(0x6A86);
		// p1 from 0 to 3 gives 16 × (p1 + 1) bytes of E0 + p1; p1 2 gives 48 bytes of E2.
		return sw(0x9000, DiskBytes(16 * (p1 + 1u), static_cast<uint8_t>(0xE0 + p1)));
	case 0xA6:
	case 0xA8:
	case 0xAC: {
		// Echo: the data reversed with the instruction byte appended, so A6 with data 01 02
		// answers 02 01 A6 90 00.
		DiskBytes out(data.rbegin(), data.rend());
		out.push_back(ins);
		return sw(0x9000, out);
	}
	case 0xAE:
	case 0xAF:
		if (data.empty())
			return sw(0x6700);
		// AE sets state 0 and AF sets state 2; nothing here sets state 1, and B6 clears all three.
		authStates_[ins == 0xAE ? 0 : 2] = 1;
		return sw(0x9000);
	case 0xB0:
		return sw(0x9000, DiskBytes(authStates_.begin(), authStates_.end()));
	case 0xB6:
		authStates_ = { 0, 0, 0 };
		return sw(0x9000);
	case 0xB8:
		if (data.size() != 1)
			return sw(0x6700);
		workMode_ = data[0];
		return sw(0x9000);
	case 0xBA:
		return sw(0x9000, { workMode_ });
	default:
		return sw(0x6D00);
	}
}

/* --- raw vendor commands --- */

bool LumoDiskModel::mayUnlock() const
{
	// Any verified PIN of any type, or any verified finger, allows an unlock.
	for (const auto &entry : pins_)
		if (entry.second.verified)
			return true;
	return fingers_.anyVerified();
}

bool LumoDiskModel::deviceAuth(const DiskBytes &data)
{
	// Needs the 32 random bytes saved by the last Lumo challenge read, and exactly one sector.
	if (random_.size() != 32 || data.size() != kSector)
		return false;
	const DiskBytes key(random_.rbegin(), random_.rend());
	// Cleared before deciphering, so each challenge serves one attempt, pass or fail.
	random_.clear();
	const DiskBytes sector = DiskSimCodec::aes256Ecb(key, data, false);
	if (sector.size() != kSector)
		return false;
	const DiskSettings settings = DiskSettings::current();
	DiskBytes expected(kSector, 0x00);
	// Expected plain sector: the platform ID (the test's override, else the settings') from byte
	// 0, 0x0B at byte 32, the auth word from byte 33, and zeros elsewhere.
	if (platformId_)
		std::copy(platformId_->begin(), platformId_->end(), expected.begin());
	else
		std::copy(settings.lumoPlatformId.begin(), settings.lumoPlatformId.end(),
			  expected.begin());
	expected[32] = 0x0B;
	std::copy(settings.lumoAuthWord.begin(), settings.lumoAuthWord.end(), expected.begin() + 33);
	return sector == expected;
}

bool LumoDiskModel::rawWrite(const DiskBytes &cdb, const DiskBytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (cdb[0] != 0x3B || data.size() < kSector || data.size() % kSector)
		return false;
	switch (cdb[1]) {
	case 0x07: {
		// Non-Lumo kinds check against the settings' keys on each call, not against any keys a
		// test sets, and accept the write whatever the verdict. The Lumo kind's write fails with a
		// failed device check, and each failure is counted.
		if (kind_ != Kind::Lumo) {
			/* A challenge answers one authentication. */
			const DiskSettings settings = DiskSettings::current();
			const DiskHostAuth::Keys keys = {
				DiskBytes(settings.authKeys[0].begin(), settings.authKeys[0].end()),
				DiskBytes(settings.authKeys[1].begin(), settings.authKeys[1].end())
			};
			hostAuth_.settle(hostAuth_.check(keys, cdb[3], data));
			return true;
		}
		const bool ok = deviceAuth(data);
		deviceAuthenticated_ = ok;
		if (!ok)
			++deviceAuthFailures_;
		return ok;
	}
	case 0x03: {
		const std::optional<bool> open = channelSwitch(data);
		if (!open)
			return false;
		/* The Lumo disk opens only to a host that proved itself. */
		if (*open && kind_ == Kind::Lumo && !deviceAuthenticated_)
			return false;
		// Closing is taken on every kind.
		channelOpen_ = *open;
		return true;
	}
	case 0x09: {
		if (data[0] != 0xFE)
			return false;
		const uint8_t action = data[1];
		if (kind_ == Kind::Lumo) {
			/* Short sector: no trailer. */
			if (!allZero(data, 2))
				return false;
			// The Lumo kind has one partition: action 02 locks it, and 01 unlocks it after a PIN
			// or finger proof.
			if (action == 0x02) {
				locked_[1] = true;
				return true;
			}
			if (action != 0x01 || !mayUnlock())
				return false;
			locked_[1] = false;
			return true;
		}
		if (!DiskSimCodec::hasTrailer(data))
			return false;
		// Other kinds: 02 locks both partitions, 00 unlocks partition 1 and 01 unlocks partition
		// 2.
		if (action == 0x02) {
			locked_[1] = locked_[2] = true;
			return true;
		}
		if (action > 0x01 || !mayUnlock())
			return false;
		locked_[action == 0x00 ? 1 : 2] = false;
		return true;
	}
	case 0x04: {
		// Byte 0 is the serial length, at most 200, then the serial. It is kept in writtenSerial
		// and does not change what the serial reads return.
		if (!DiskSimCodec::hasTrailer(data) || data[0] > 200)
			return false;
		writtenSerial_.assign(data.begin() + 1, data.begin() + 1 + data[0]);
		return true;
	}
	case 0x01:
		// A valid boot sector here sets no loader state.
		return bootRomSector(data);
	case 0x05:
		return iso_.write(cdb, data);
	default:
		return false;
	}
}

std::optional<DiskBytes> LumoDiskModel::rawRead(const DiskBytes &cdb, size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (cdb[0] != 0x3C)
		return std::nullopt;
	switch (cdb[1]) {
	case 0x06: {
		if (kind_ != Kind::Lumo)
			return hostAuth_.challengeSector();
		// Bytes 2 to 33 of the challenge sector are kept as the pending random; a new read
		// replaces any earlier one.
		DiskBytes sector = randomSector();
		random_.assign(sector.begin() + 2, sector.begin() + 34);
		return sector;
	}
	case 0x04:
		if (cdb[2] == 0x05) {
			const uint8_t q = cdb[6];
			// Lumo answers only q 1 and the other kinds q 1 or 2; q indexes locked_ directly.
			if (q < 1 || q > (kind_ == Kind::Lumo ? 1 : 2))
				return std::nullopt;
			return lockState(locked_[q]);
		}
		if (cdb[2] == 0x02) {
			DiskBytes out(8, 0x00);
			if (kind_ == Kind::Lumo) {
				// Lumo: the count goes at byte 7, then each entry as three big-endian words
				// followed by its remaining bytes; the defaults make 8 + 2 × 28 = 64 bytes.
				out[7] = static_cast<uint8_t>(lumoPartitions_.size());
				for (const LumoPartition &p : lumoPartitions_) {
					putBe32(out, p.first);
					putBe32(out, p.second);
					putBe32(out, p.attribute);
					out.insert(out.end(), p.rest.begin(), p.rest.end());
				}
			} else {
				/* Two partitions, 24-byte little-endian entries. */
				out[7] = 2;
				// Fixed entries: i and i + 1 as 32-bit words, then i × 4096 and 4096 as
				// little-endian 64-bit values. Entry 1 thus has its third field as 00 10 00 00 00
				// 00 00 00, and the table takes 8 + 2 × 24 = 56 bytes.
				for (uint32_t i = 0; i < 2; ++i) {
					const DiskBytes entry = { static_cast<uint8_t>(i), 0, 0, 0,
								  static_cast<uint8_t>(i + 1), 0, 0, 0 };
					out.insert(out.end(), entry.begin(), entry.end());
					for (uint64_t v : { uint64_t{ i * 4096u }, uint64_t{ 4096 } })
						for (size_t b = 0; b < 8; ++b)
							out.push_back(static_cast<uint8_t>(v >> (8 * b)));
				}
			}
			// Cut to one sector in case many Lumo entries would overflow it.
			out.resize(std::min(out.size(), kSector));
			return out;
		}
		return std::nullopt;
	case 0x05:
		if (kind_ == Kind::Lumo)
			return diskInfo_;
		// Fixed info for non-Lumo kinds: four bytes, then letters each followed by a zero byte.
		return DiskBytes{ 0x04, 0x03, 0x02, 0x01, 'Q', 0, 'E', 0, 'L', 0, 'M', 0 };
	case 0x03:
		// Serial with a length prefix, unlike the raw serial of command 0x7E.
		return lengthPrefixed(serial_);
	case 0x02:
		return iso_.read(cdb, length);
	default:
		return std::nullopt;
	}
}

} /* namespace sim */
} /* namespace cosapi */
