#include "sim/disk/FpDiskModel.h"

#include <algorithm>

#include <openssl/rand.h>

#include "COSAPI/CommandChannel/DiskSettings.h"

namespace cosapi {
namespace sim {

namespace {

constexpr uint8_t kOk = 0x00;
constexpr uint8_t kGoodFinger = 0x21;
constexpr uint8_t kBadData = 0x0B;
constexpr uint8_t kPinWrong = 0x0D;
constexpr uint8_t kStateInvalid = 0x0F;
constexpr size_t kEntry = 33;
constexpr size_t kSlots = 200;
constexpr size_t kSector = 512;

DiskBytes lead(std::initializer_list<uint8_t> bytes)
{
	return DiskBytes(bytes);
}

uint32_t le32(const DiskBytes &b, size_t at)
{
	return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
	       static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint64_t le64(const DiskBytes &b, size_t at)
{
	return static_cast<uint64_t>(le32(b, at)) | static_cast<uint64_t>(le32(b, at + 4)) << 32;
}

void putLe(DiskBytes &out, uint64_t value, size_t width)
{
	for (size_t i = 0; i < width; ++i)
		out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

DiskSim::Answers status(uint8_t s, DiskBytes data = {})
{
	return DiskSim::reply(DiskAnswer::withStatus(s, std::move(data)));
}

DiskBytes bytesOf(const DiskBytes &data, size_t n)
{
	return DiskBytes(data.begin(), data.begin() + static_cast<long>(std::min(n, data.size())));
}

} /* namespace */

FpDiskModel::FpDiskModel(DiskSim &disk, Kind kind) : kind_(kind)
{
	const DiskSettings settings = DiskSettings::current();
	authKeys_[0].assign(settings.authKeys[0].begin(), settings.authKeys[0].end());
	authKeys_[1].assign(settings.authKeys[1].begin(), settings.authKeys[1].end());
	partitions_ = { { 0, 1, 0, 2048 }, { 1, 2, 2048, 8192 } };

	disk.setKey(DiskBytes(settings.sectorKeyA.begin(), settings.sectorKeyA.end()));
	disk.setChannelEnciphered(kind != Kind::Plain);
	for (uint8_t c : { 0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56,
			   0x57, 0x7E, 0x7F })
		disk.onCommand(c, [this, c](const DiskBytes &body) { return command(c, body); });

	const DiskCipher lockCipher = kind == Kind::Type3 ? DiskCipher::Always : DiskCipher::Channel;
	auto write = [this](const DiskBytes &cdb, const DiskBytes &data) { return rawWrite(cdb, data); };
	auto read = [this](const DiskBytes &cdb, size_t n) { return rawRead(cdb, n); };
	disk.onRawWrite(lead({ 0x3B, 0x03, 0x05 }), DiskCipher::Channel, write);
	disk.onRawWrite(lead({ 0x3B, 0x01 }), DiskCipher::Channel, write);
	disk.onRawWrite(lead({ 0x3B, 0x07, 0x01 }), DiskCipher::Channel, write);
	disk.onRawRead(lead({ 0x3C, 0x07, 0x01 }), DiskCipher::Channel, read);
	disk.onRawRead(lead({ 0x3C, 0x06, 0x01 }), DiskCipher::Plain, read);
	disk.onRawRead(lead({ 0x3C, 0x03 }), DiskCipher::Plain, read);
	disk.onRawRead(lead({ 0x3C, 0x05, 0x01 }), DiskCipher::Plain, read);
	disk.onRawWrite(lead({ 0x3B, 0x05, 0x00 }), DiskCipher::Plain, write);
	disk.onRawRead(lead({ 0x3C, 0x02, 0x00 }), DiskCipher::Plain, read);
	disk.onRawRead(lead({ 0x3C, 0x04, 0x05 }), lockCipher, read);
	disk.onRawWrite(lead({ 0x3B, 0x09, 0x03 }), lockCipher, write);
	disk.onRawRead(lead({ 0x3C, 0x04, 0x02 }), DiskCipher::Channel, read);
	disk.onRawWrite(lead({ 0x3B, 0x08 }), DiskCipher::Always, write);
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
	pin_ = pin;
	pinSet_ = true;
	tries_ = kMaxTries;
}

void FpDiskModel::setAuthKeys(const DiskBytes &key0, const DiskBytes &key1)
{
	std::lock_guard<std::mutex> lock(mutex_);
	authKeys_ = { key0, key1 };
}

void FpDiskModel::setEnrolTouches(unsigned touches)
{
	std::lock_guard<std::mutex> lock(mutex_);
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
	DiskBytes s = bytesOf(data, kSector);
	s.resize(kSector, 0x00);
	iso_[sector] = s;
}

/* --- state --- */

std::set<uint8_t> FpDiskModel::fingers() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return fingers_;
}

std::string FpDiskModel::name(uint8_t slot) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = names_.find(slot);
	if (it == names_.end() || it->second.empty())
		return {};
	const size_t n = std::min<size_t>(it->second[0], it->second.size() - 1);
	return std::string(it->second.begin() + 1, it->second.begin() + 1 + static_cast<long>(n));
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
	return tries_;
}

bool FpDiskModel::pinVerified() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pinVerified_;
}

DiskBytes FpDiskModel::pin() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pin_;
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
	auto it = iso_.find(sector);
	return it == iso_.end() ? DiskBytes(kSector, 0x00) : it->second;
}

/* --- disk commands --- */

DiskSim::Answers FpDiskModel::command(uint8_t command, const DiskBytes &body)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (requireAuth_ && !authenticated_)
		return status(kStateInvalid);
	return commandLocked(command, body);
}

DiskSim::Answers FpDiskModel::commandLocked(uint8_t command, const DiskBytes &body)
{
	switch (command) {
	case 0x01: { /* enrol: the lowest free slot */
		uint8_t slot = 0;
		while (fingers_.count(slot) && slot < kSlots - 1)
			++slot;
		if (fingers_.count(slot))
			return status(0x08);
		enrolling_ = slot;
		fingers_.insert(slot);
		DiskSim::Answers answers;
		for (unsigned t = 1; t < touches_; ++t) {
			answers.push_back(DiskAnswer::idleSector());
			answers.push_back(DiskAnswer::withStatus(kGoodFinger));
		}
		answers.push_back(DiskAnswer::idleSector());
		answers.push_back(DiskAnswer::ok());
		return answers;
	}
	case 0x02: { /* verify against every finger */
		DiskBytes matched;
		if (present_ && fingers_.count(*present_)) {
			matched.push_back(*present_);
			fingerVerified_.insert(*present_);
		}
		return { DiskAnswer::idleSector(), DiskAnswer::ok(matched) };
	}
	case 0x03:
		if (body.empty()) {
			fingers_.clear();
			names_.clear();
		} else {
			fingers_.erase(body[0]);
			names_.erase(body[0]);
		}
		return status(kOk);
	case 0x04: /* an enrolment in progress leaves no finger */
		if (enrolling_)
			fingers_.erase(*enrolling_);
		enrolling_.reset();
		return status(kOk);
	case 0x05:
		enrolling_.reset();
		return status(kOk, DiskBytes(fingers_.begin(), fingers_.end()));
	case 0x07:
		return status(kOk);
	case 0x51: {
		if (body.size() != 1)
			return status(kBadData);
		const uint8_t high = body[0] >> 4;
		const bool verified = (body[0] & 0x0F) == 0x01 ? pinVerified_ && high == 0
							       : fingerVerified_.count(high) > 0;
		return status(verified ? kOk : kPinWrong);
	}
	case 0x52:
		return status(kOk, { static_cast<uint8_t>(pinSet_ ? 0 : 1), tries_ });
	case 0x53:
		if (!tries_)
			return status(kStateInvalid);
		if (body == pin_) {
			pinVerified_ = true;
			tries_ = kMaxTries;
			return status(kOk);
		}
		--tries_;
		return status(kPinWrong);
	case 0x54: {
		if (!tries_)
			return status(kStateInvalid);
		const size_t n = pin_.size();
		if (body.size() > n && std::equal(pin_.begin(), pin_.end(), body.begin()) &&
		    body[n] == 0xFF) {
			pin_.assign(body.begin() + static_cast<long>(n) + 1, body.end());
			tries_ = kMaxTries;
			return status(kOk);
		}
		--tries_;
		return status(kPinWrong);
	}
	case 0x55:
		fingers_.clear();
		names_.clear();
		return status(kOk);
	case 0x56:
	case 0x57: {
		if (body.size() < 4)
			return status(kBadData);
		const size_t offset = static_cast<size_t>(body[0] << 8 | body[1]);
		const size_t length = static_cast<size_t>(body[2] << 8 | body[3]);
		if (offset % kEntry || length != kEntry || offset / kEntry >= kSlots)
			return status(kBadData);
		const uint8_t slot = static_cast<uint8_t>(offset / kEntry);
		if (command == 0x56) {
			auto it = names_.find(slot);
			return status(kOk, it == names_.end() ? DiskBytes(kEntry, 0x00) : it->second);
		}
		if (body.size() != 4 + kEntry || body[4] > 32)
			return status(kBadData);
		names_[slot] = DiskBytes(body.begin() + 4, body.end());
		return status(kOk);
	}
	case 0x7E:
		return status(kOk, extraInfo_);
	case 0x7F: {
		DiskBytes text(version_.begin(), version_.end());
		text.push_back(0x00);
		return status(kOk, text);
	}
	default:
		return status(0x0E);
	}
}

/* --- raw vendor commands --- */

bool FpDiskModel::checkAuth(uint8_t selector, const DiskBytes &data)
{
	if (selector > 1 || data.size() < 64 || challenge_.size() != 32)
		return false;
	const DiskBytes r(data.begin(), data.begin() + 32);
	const DiskBytes e(data.begin() + 32, data.begin() + 64);
	const DiskBytes x = DiskSimCodec::aes256Ecb(authKeys_[selector], e, false);
	if (x.size() != 32)
		return false;
	for (size_t i = 0; i < 32; ++i)
		if (x[i] != static_cast<uint8_t>(challenge_[i] ^ r[i]))
			return false;
	return true;
}

bool FpDiskModel::rawWrite(const DiskBytes &cdb, const DiskBytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (cdb[0] != 0x3B || data.size() < kSector || data.size() % kSector)
		return false;
	switch (cdb[1]) {
	case 0x03:
		if (data[0] == 0xAA && data[1] == 0x55)
			channelOpen_ = true;
		else if (data[0] == 0x55 && data[1] == 0xAA)
			channelOpen_ = false;
		else
			return false;
		return true;
	case 0x01:
		if (std::string(data.begin(), data.begin() + 7) != "BOOTROM")
			return false;
		loader_ = true;
		return true;
	case 0x07: {
		/* A challenge answers one authentication. */
		const bool ok = channelOpen_ && checkAuth(cdb[3], data);
		challenge_.clear();
		lastVerdict_ = ok;
		authenticated_ = ok;
		if (!ok)
			++authFailures_;
		return true;
	}
	case 0x05: {
		const uint32_t first = le32(cdb, 3);
		const uint32_t count = le32(cdb, 7);
		if (static_cast<size_t>(count) * kSector != data.size())
			return false;
		for (uint32_t i = 0; i < count; ++i)
			iso_[first + i] = DiskBytes(data.begin() + static_cast<long>(i * kSector),
						    data.begin() + static_cast<long>((i + 1) * kSector));
		return true;
	}
	case 0x09: {
		if (!DiskSimCodec::hasTrailer(data) || data[0] != 0xFE)
			return false;
		const uint8_t action = data[1];
		if (action == 0x02) {
			locked_[1] = locked_[2] = true;
			return true;
		}
		/* Only a host that proved the user may open a partition. */
		if (!pinVerified_ && fingerVerified_.empty())
			return false;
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
	case 0x06: {
		DiskBytes sector(kSector);
		RAND_bytes(sector.data(), static_cast<int>(sector.size()));
		challenge_.assign(sector.begin() + 32, sector.begin() + 64);
		return sector;
	}
	case 0x07:
		if (!lastVerdict_)
			return std::nullopt;
		return *lastVerdict_ ? DiskBytes{ 0x90, 0x00 } : DiskBytes{ 0x69, 0x82 };
	case 0x03: {
		DiskBytes out{ static_cast<uint8_t>(serial_.size()) };
		out.insert(out.end(), serial_.begin(), serial_.end());
		return out;
	}
	case 0x05: {
		DiskBytes out;
		putLe(out, featureWord_, 4);
		for (size_t i = 0; i < 24; ++i)
			putLe(out, i < deviceName_.size() ? static_cast<uint8_t>(deviceName_[i]) : 0, 2);
		return out;
	}
	case 0x02: {
		const uint32_t first = le32(cdb, 3);
		const uint32_t count = le32(cdb, 7);
		if (static_cast<size_t>(count) * kSector != length)
			return std::nullopt;
		DiskBytes out;
		for (uint32_t i = 0; i < count; ++i) {
			auto it = iso_.find(first + i);
			const DiskBytes sector = it == iso_.end() ? DiskBytes(kSector, 0) : it->second;
			out.insert(out.end(), sector.begin(), sector.end());
		}
		return out;
	}
	case 0x04:
		if (cdb[2] == 0x05) {
			/* q 1: is the disk wholly locked; q 2 and 3: partition 1, 2. */
			const uint8_t q = cdb[6];
			const bool locked = q == 1 ? locked_[1] && locked_[2] : locked_[q == 3 ? 2 : 1];
			return locked ? DiskBytes{ 0xAA, 0x55 } : DiskBytes{ 0x55, 0xAA };
		}
		if (cdb[2] == 0x02)
			return tableSector();
		return std::nullopt;
	default:
		return std::nullopt;
	}
}

DiskBytes FpDiskModel::tableSector() const
{
	DiskBytes out(8, 0x00);
	out[7] = static_cast<uint8_t>(partitions_.size());
	for (const FpDiskPartition &p : partitions_) {
		putLe(out, p.index, 4);
		putLe(out, p.type, 4);
		putLe(out, p.start, 8);
		putLe(out, p.size, 8);
	}
	return DiskSimCodec::commandSector(bytesOf(out, 508));
}

bool FpDiskModel::storeTable(const DiskBytes &sector)
{
	if (!DiskSimCodec::hasTrailer(sector))
		return false;
	const size_t n = sector[7];
	if (8 + 24 * n > 508)
		return false;
	std::vector<FpDiskPartition> table;
	for (size_t i = 0; i < n; ++i) {
		const size_t at = 8 + 24 * i;
		table.push_back({ le32(sector, at), le32(sector, at + 4), le64(sector, at + 8),
				  le64(sector, at + 16) });
	}
	partitions_ = table;
	return true;
}

} /* namespace sim */
} /* namespace cosapi */
