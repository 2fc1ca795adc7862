/*
 * Simulates a fingerprint disk behind a DiskSim. The constructor installs the sector key, then
 * registers one handler per disk command byte and one per raw vendor read or write pattern; each
 * handler takes the model's mutex before it touches state. Disk commands go first to the finger
 * store, then to the enrol, PIN, version and extra-info cases. Raw vendor writes switch the
 * channel, enter the boot loader, settle host authentication, lock or unlock partitions and
 * replace the partition table. Set-up methods change the same state the handlers read, and the
 * state getters let a test inspect the result.
 */
#include "sim/disk/FpDiskModel.h"

#include <algorithm>

#include "COSAPI/CommandChannel/DiskSettings.h"

namespace cosapi {
namespace sim {

using namespace diskcommon;

FpDiskModel::FpDiskModel(DiskSim &disk, Kind kind) : kind_(kind)
{
	const DiskSettings settings = DiskSettings::current();
	authKeys_[0].assign(settings.authKeys[0].begin(), settings.authKeys[0].end());
	authKeys_[1].assign(settings.authKeys[1].begin(), settings.authKeys[1].end());
	// Default table of two entries; setPartitions or a table write through storeTable replaces it
	// whole.
	partitions_ = { { 0, 1, 0, 2048 }, { 1, 2, 2048, 8192 } };

	disk.setKey(DiskBytes(settings.sectorKeyA.begin(), settings.sectorKeyA.end()));
	// Only the Plain kind leaves the command channel unenciphered.
	disk.setChannelEnciphered(kind != Kind::Plain);
	// Each listed byte routes to command(). Bytes such as 0x02 to 0x05 and 0x55 to 0x57 have no
	// case of their own in commandLocked, so they answer only if the finger store takes them, else
	// with status 0x0E.
	for (uint8_t c : { 0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56,
			   0x57, 0x7E, 0x7F })
		disk.onCommand(c, [this, c](const DiskBytes &body) { return command(c, body); });

	// Type 3 registers the lock query and lock write with DiskCipher::Always; the other kinds
	// register them with DiskCipher::Channel, like the neighbouring handlers.
	const DiskCipher lockCipher = kind == Kind::Type3 ? DiskCipher::Always : DiskCipher::Channel;
	auto write = [this](const DiskBytes &cdb, const DiskBytes &data) { return rawWrite(cdb, data); };
	auto read = [this](const DiskBytes &cdb, size_t n) { return rawRead(cdb, n); };
	disk.onRawWrite(channelBlock(), DiskCipher::Channel, write);
	disk.onRawWrite(DiskBlock::exact({ 0x3B, 0x01 }), DiskCipher::Channel, write);
	disk.onRawWrite(DiskBlock::exact({ 0x3B, 0x07, 0x01 }, { 3 }), DiskCipher::Channel, write);
	disk.onRawRead(DiskBlock::exact({ 0x3C, 0x06, 0x01 }), DiskCipher::Plain, read);
	disk.onRawRead(DiskBlock::exact({ 0x3C, 0x03 }), DiskCipher::Plain, read);
	disk.onRawRead(DiskBlock::exact({ 0x3C, 0x05, 0x01 }), DiskCipher::Plain, read);
	disk.onRawWrite(sectorRangeBlock({ 0x3B, 0x05, 0x00 }), DiskCipher::Plain, write);
	disk.onRawRead(sectorRangeBlock({ 0x3C, 0x02, 0x00 }), DiskCipher::Plain, read);
	disk.onRawRead(vendorBlock({ 0x3C, 0x04, 0x05 }, { 6 }), lockCipher, read);
	disk.onRawWrite(vendorBlock({ 0x3B, 0x09, 0x03 }), lockCipher, write);
	disk.onRawRead(DiskBlock::exact({ 0x3C, 0x04, 0x02 }), DiskCipher::Channel, read);
	// The partition-table write is registered with DiskCipher::Always for every kind.
	disk.onRawWrite(DiskBlock::exact({ 0x3B, 0x08 }), DiskCipher::Always, write);
}

/* --- set-up --- */

void FpDiskModel::setSerial(const std::string &serial)
{
	std::lock_guard<std::mutex> lock(mutex_);
	serial_ = serial;
}

void FpDiskModel::setFeatureWord(uint32_t word)
{
	std::lock_guard<std::mutex> lock(mutex_);
	featureWord_ = word;
}

void FpDiskModel::setDeviceName(const std::string &name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	deviceName_ = name;
}

void FpDiskModel::setVersion(const std::string &version)
{
	std::lock_guard<std::mutex> lock(mutex_);
	version_ = version;
}

void FpDiskModel::setExtraInfo(const DiskBytes &info)
{
	std::lock_guard<std::mutex> lock(mutex_);
	extraInfo_ = info;
}

void FpDiskModel::setPin(const DiskBytes &pin)
{
	std::lock_guard<std::mutex> lock(mutex_);
	pin_.value = pin;
	// Setting a PIN also refills its tries to kMaxTries and marks it set, so command 0x52 then
	// reports it as present.
	pin_.tries = kMaxTries;
	pinSet_ = true;
}

void FpDiskModel::setAuthKeys(const DiskBytes &key0, const DiskBytes &key1)
{
	std::lock_guard<std::mutex> lock(mutex_);
	authKeys_ = { key0, key1 };
}

void FpDiskModel::setEnrolTouches(unsigned touches)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A count of zero is raised to one, so each enrolment takes at least one touch.
	touches_ = std::max(1u, touches);
}

void FpDiskModel::presentFinger(std::optional<uint8_t> slot)
{
	std::lock_guard<std::mutex> lock(mutex_);
	present_ = slot;
}

void FpDiskModel::setPartitions(const std::vector<FpDiskPartition> &partitions)
{
	std::lock_guard<std::mutex> lock(mutex_);
	partitions_ = partitions;
}

void FpDiskModel::setLocked(unsigned lun, bool locked)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Only LUNs 0 to 2 exist; others are ignored here, and locked() reports them as unlocked.
	if (lun < locked_.size())
		locked_[lun] = locked;
}

void FpDiskModel::setRequireAuth(bool require)
{
	std::lock_guard<std::mutex> lock(mutex_);
	requireAuth_ = require;
}

void FpDiskModel::putIsoSector(uint32_t sector, const DiskBytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	iso_.put(sector, data);
}

/* --- state --- */

std::set<uint8_t> FpDiskModel::fingers() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return fingers_.fingers();
}

std::string FpDiskModel::name(uint8_t slot) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return fingers_.name(slot);
}

bool FpDiskModel::channelOpen() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return channelOpen_;
}

bool FpDiskModel::authenticated() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return authenticated_;
}

unsigned FpDiskModel::authFailures() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return authFailures_;
}

uint8_t FpDiskModel::tries() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pin_.tries;
}

bool FpDiskModel::pinVerified() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pin_.verified;
}

DiskBytes FpDiskModel::pin() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pin_.value;
}

bool FpDiskModel::locked(unsigned lun) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return lun < locked_.size() && locked_[lun];
}

bool FpDiskModel::inLoader() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return loader_;
}

std::vector<FpDiskPartition> FpDiskModel::partitions() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return partitions_;
}

DiskBytes FpDiskModel::isoSector(uint32_t sector) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return iso_.at(sector);
}

/* --- disk commands --- */

DiskSim::Answers FpDiskModel::command(uint8_t command, const DiskBytes &body)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The mutex is held through commandLocked, so each command sees one consistent state. When
	// authentication is required, every routed command is refused until a 3B 07 write succeeds.
	if (requireAuth_ && !authenticated_)
		return status(kStateInvalid);
	return commandLocked(command, body);
}

DiskSim::Answers FpDiskModel::commandLocked(uint8_t command, const DiskBytes &body)
{
	// The finger store answers the commands it knows first, using the finger now on the sensor;
	// only the rest fall through to the switch.
	if (auto answers = fingers_.command(command, body, present_))
		return *answers;
	switch (command) {
	case 0x01: { /* enrol: the lowest free slot */
		const std::optional<uint8_t> slot = fingers_.lowestFree();
		// All slots taken: status 0x08.
		if (!slot)
			return status(0x08);
		return fingers_.enrol(*slot, touches_);
	}
	case 0x07:
		return status(kOk);
	case 0x51: {
		if (body.size() != 1)
			return status(kBadData);
		// Low nibble 1 asks about the PIN, which counts only with high nibble 0; any other low
		// nibble asks about the finger in the slot named by the high nibble. For example 0x01
		// checks the PIN, 0x11 is always wrong, and 0x30 checks slot 3.
		const uint8_t high = body[0] >> 4;
		const bool verified = (body[0] & 0x0F) == 0x01 ? pin_.verified && high == 0
							       : fingers_.verified(high);
		return status(verified ? kOk : kPinWrong);
	}
	case 0x52:
		// First byte 0 means a PIN is set, 1 means none; then the tries left.
		return status(kOk, { static_cast<uint8_t>(pinSet_ ? 0 : 1), pin_.tries });
	case 0x53:
		return pin_.verify(body);
	case 0x54:
		return pin_.change(body);
	case 0x7E:
		return status(kOk, extraInfo_);
	case 0x7F:
		return status(kOk, zeroTerminated(version_));
	default:
		return status(0x0E);
	}
}

/* --- raw vendor commands --- */

bool FpDiskModel::rawWrite(const DiskBytes &cdb, const DiskBytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Data must be one or more whole sectors; empty or partial data is refused.
	if (cdb[0] != 0x3B || data.size() < kSector || data.size() % kSector)
		return false;
	switch (cdb[1]) {
	case 0x03: {
		const std::optional<bool> open = channelSwitch(data);
		if (!open)
			return false;
		channelOpen_ = *open;
		return true;
	}
	case 0x01:
		// A valid boot sector moves the disk into its loader, which inLoader reports.
		if (!bootRomSector(data))
			return false;
		loader_ = true;
		return true;
	case 0x07: {
		/* A challenge answers one authentication. */
		const bool ok = auth_.settle(channelOpen_ && auth_.check(authKeys_, cdb[3], data));
		// The check passes only while the channel is open. The write itself is accepted either
		// way; each failed attempt clears authenticated_ and adds one to authFailures.
		authenticated_ = ok;
		if (!ok)
			++authFailures_;
		return true;
	}
	case 0x05:
		return iso_.write(cdb, data);
	case 0x09: {
		if (!DiskSimCodec::hasTrailer(data) || data[0] != 0xFE)
			return false;
		const uint8_t action = data[1];
		// Action 02 locks both partitions without any proof.
		if (action == 0x02) {
			locked_[1] = locked_[2] = true;
			return true;
		}
		/* Only a host that proved the user may open a partition. */
		if (!pin_.verified && !fingers_.anyVerified())
			return false;
		// Type 3: action 00 unlocks partition 1, and any other action but 02 unlocks partition 2.
		// Other kinds unlock partition 1, and only with action 01.
		if (kind_ == Kind::Type3)
			locked_[action == 0x00 ? 1 : 2] = false;
		else if (action == 0x01)
			locked_[1] = false;
		else
			return false;
		return true;
	}
	case 0x08:
		return storeTable(data);
	default:
		return false;
	}
}

std::optional<DiskBytes> FpDiskModel::rawRead(const DiskBytes &cdb, size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (cdb[0] != 0x3C)
		return std::nullopt;
	switch (cdb[1]) {
	case 0x06:
		return auth_.challengeSector();
	case 0x03:
		return lengthPrefixed(serial_);
	case 0x05: {
		DiskBytes out;
		putLe(out, featureWord_, 4);
		// Answer: the feature word in four bytes via putLe, then the first 24 characters of the
		// device name in two bytes each, zero-padded. A longer name is cut, so the answer is 4 +
		// 24 × 2 = 52 bytes.
		for (size_t i = 0; i < 24; ++i)
			putLe(out, i < deviceName_.size() ? static_cast<uint8_t>(deviceName_[i]) : 0, 2);
		return out;
	}
	case 0x02:
		return iso_.read(cdb, length);
	case 0x04:
		if (cdb[2] == 0x05) {
			/* q 1: is the disk wholly locked; q 2 and 3: partition 1, 2. */
			const uint8_t q = cdb[6];
			// q 3 reads partition 2; any q other than 1 and 3 reads partition 1.
			const bool locked = q == 1 ? locked_[1] && locked_[2] : locked_[q == 3 ? 2 : 1];
			return lockState(locked);
		}
		if (cdb[2] == 0x02)
			return partitionTableSector(partitions_);
		return std::nullopt;
	default:
		return std::nullopt;
	}
}

bool FpDiskModel::storeTable(const DiskBytes &sector)
{
	if (!DiskSimCodec::hasTrailer(sector))
		return false;
	// Byte 7 holds the entry count. Entries of 24 bytes start at byte 8 and must end by byte 508,
	// so at most 20 fit: 8 + 24 × 20 = 488, while 21 would need 512.
	const size_t n = sector[7];
	if (8 + 24 * n > 508)
		return false;
	std::vector<FpDiskPartition> table;
	for (size_t i = 0; i < n; ++i) {
		const size_t at = 8 + 24 * i;
		table.push_back({ le32(sector, at), le32(sector, at + 4), le64(sector, at + 8),
				  le64(sector, at + 16) });
	}
	// The table is replaced only after every entry has been read; a count of 0 leaves it empty.
	partitions_ = table;
	return true;
}

} /* namespace sim */
} /* namespace cosapi */
