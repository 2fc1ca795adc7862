#include "sim/disk/SafeDiskModel.h"

#include <algorithm>

#include <openssl/rand.h>

#include "COSAPI/CommandChannel/DiskSettings.h"

namespace cosapi {
namespace sim {

namespace {

constexpr size_t kSector = 512;
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kPinWrong = 0x0D;
constexpr uint8_t kStateInvalid = 0x0F;

DiskBytes lead(std::initializer_list<uint8_t> bytes)
{
	return DiskBytes(bytes);
}

uint32_t le32(const DiskBytes &b, size_t at)
{
	return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
	       static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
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

} /* namespace */

SafeDiskModel::SafeDiskModel(DiskSim &disk, Kind kind) : kind_(kind)
{
	const DiskSettings settings = DiskSettings::current();
	authKeys_[0].assign(settings.authKeys[0].begin(), settings.authKeys[0].end());
	authKeys_[1].assign(settings.authKeys[1].begin(), settings.authKeys[1].end());
	partitions_ = { { 0, 1, 0, 4096 }, { 1, 3, 4096, 65536 }, { 2, 7, 69632, 1024 } };
	disk.setKey(DiskBytes(settings.sectorKeyA.begin(), settings.sectorKeyA.end()));
	/* Only the second kind frames enciphered commands (its PINs); the
	 * APDU pass-through of the first travels plain. */
	disk.setChannelEnciphered(kind == Kind::Safe2);
	for (uint8_t c : { 0x00, 0x51, 0x52, 0x53, 0x54 })
		disk.onCommand(c, [this, c](const DiskBytes &body) { return command(c, body); });

	auto write = [this](const DiskBytes &cdb, const DiskBytes &data) { return rawWrite(cdb, data); };
	auto read = [this](const DiskBytes &cdb, size_t n) { return rawRead(cdb, n); };
	disk.onRawRead(lead({ 0x3C, 0x03 }), DiskCipher::Plain, read);
	disk.onRawRead(lead({ 0x3C, 0x06, 0x01 }), DiskCipher::Plain, read);
	disk.onRawWrite(lead({ 0x3B, 0x07, 0x01 }), DiskCipher::Always, write);
	disk.onRawRead(lead({ 0x3C, 0x07, 0x01 }), DiskCipher::Always, read);
	disk.onRawWrite(lead({ 0x3B, 0x04 }), DiskCipher::Plain, write);
	disk.onRawWrite(lead({ 0x3B, 0x05, 0x00 }), DiskCipher::Plain, write);
	disk.onRawRead(lead({ 0x3C, 0x02, 0x00 }), DiskCipher::Plain, read);
	disk.onRawWrite(lead({ 0x3B, 0x01 }), DiskCipher::Always, write);
	disk.onRawWrite(lead({ 0x3B, 0x05, 0x05 }), DiskCipher::Plain, write);
	disk.onRawRead(lead({ 0x3C, 0x02, 0x05 }), DiskCipher::Plain, read);
	disk.onRawRead(lead({ 0x3C, 0x04, 0x02 }), DiskCipher::Always, read);
}

void SafeDiskModel::setSerial(const std::string &serial)
{
	std::lock_guard<std::mutex> lock(mutex_);
	serial_ = serial;
}

void SafeDiskModel::setAuthKeys(const DiskBytes &key0, const DiskBytes &key1)
{
	std::lock_guard<std::mutex> lock(mutex_);
	authKeys_ = { key0, key1 };
}

void SafeDiskModel::setPartitions(const std::vector<FpDiskPartition> &partitions)
{
	std::lock_guard<std::mutex> lock(mutex_);
	partitions_ = partitions;
}

void SafeDiskModel::putBlock(uint32_t address, const DiskBytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	DiskBytes b(data.begin(), data.begin() + static_cast<long>(std::min(data.size(), kSector)));
	b.resize(kSector, 0x00);
	blocks_[address] = b;
}

bool SafeDiskModel::authenticated() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return authenticated_;
}

unsigned SafeDiskModel::authFailures() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return authFailures_;
}

bool SafeDiskModel::inBootRom() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return bootRom_;
}

std::string SafeDiskModel::writtenSerial() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return writtenSerial_;
}

DiskBytes SafeDiskModel::block(uint32_t address) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = blocks_.find(address);
	return it == blocks_.end() ? DiskBytes(kSector, 0x00) : it->second;
}

DiskBytes SafeDiskModel::isoSector(uint32_t sector) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = iso_.find(sector);
	return it == iso_.end() ? DiskBytes(kSector, 0x00) : it->second;
}

DiskBytes SafeDiskModel::pin() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pin_;
}

uint8_t SafeDiskModel::tries() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return tries_;
}

bool SafeDiskModel::pinVerified() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pinVerified_;
}

DiskSim::Answers SafeDiskModel::command(uint8_t command, const DiskBytes &body)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (command == 0x00) {
		DiskBytes out(body.rbegin(), body.rend());
		out.push_back(0x90);
		out.push_back(0x00);
		return status(kOk, out);
	}
	if (!authenticated_)
		return status(kStateInvalid);
	switch (command) {
	case 0x51:
		if (body.size() != 1)
			return status(0x0B);
		return status(pinVerified_ && body[0] == 0x01 ? kOk : kPinWrong);
	case 0x52:
		return status(kOk, { 0, tries_ });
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
	default: {
		const size_t n = pin_.size();
		if (tries_ && body.size() > n && std::equal(pin_.begin(), pin_.end(), body.begin()) &&
		    body[n] == 0xFF) {
			pin_.assign(body.begin() + static_cast<long>(n) + 1, body.end());
			tries_ = kMaxTries;
			return status(kOk);
		}
		if (tries_)
			--tries_;
		return status(kPinWrong);
	}
	}
}

bool SafeDiskModel::checkAuth(uint8_t selector, const DiskBytes &data) const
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

bool SafeDiskModel::rawWrite(const DiskBytes &cdb, const DiskBytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (cdb[0] != 0x3B || data.size() % kSector)
		return false;
	switch (cdb[1]) {
	case 0x07: {
		const bool ok = checkAuth(cdb[3], data);
		challenge_.clear();
		lastVerdict_ = ok;
		verdictReady_ = true;
		authenticated_ = ok;
		if (!ok)
			++authFailures_;
		return true;
	}
	case 0x04:
		if (!DiskSimCodec::hasTrailer(data) || data[0] > 200)
			return false;
		writtenSerial_.assign(data.begin() + 1, data.begin() + 1 + data[0]);
		return true;
	case 0x01:
		if (std::string(data.begin(), data.begin() + 7) != "BOOTROM")
			return false;
		bootRom_ = true;
		return true;
	case 0x05: {
		const uint32_t first = le32(cdb, 3);
		const uint32_t count = le32(cdb, 7);
		if (static_cast<size_t>(count) * kSector != data.size())
			return false;
		if (cdb[2] == 0x05 && !authenticated_)
			return false;
		auto &store = cdb[2] == 0x05 ? blocks_ : iso_;
		for (uint32_t i = 0; i < count; ++i)
			store[first + i] = DiskBytes(data.begin() + static_cast<long>(i * kSector),
						     data.begin() + static_cast<long>((i + 1) * kSector));
		return true;
	}
	default:
		return false;
	}
}

std::optional<DiskBytes> SafeDiskModel::rawRead(const DiskBytes &cdb, size_t length)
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
		if (!verdictReady_)
			return std::nullopt;
		return lastVerdict_ ? DiskBytes{ 0x90, 0x00 } : DiskBytes{ 0x69, 0x82 };
	case 0x03: {
		DiskBytes out{ static_cast<uint8_t>(serial_.size()) };
		out.insert(out.end(), serial_.begin(), serial_.end());
		return out;
	}
	case 0x02: {
		const uint32_t first = le32(cdb, 3);
		const uint32_t count = le32(cdb, 7);
		if (static_cast<size_t>(count) * kSector != length)
			return std::nullopt;
		if (cdb[2] == 0x05 && !authenticated_)
			return std::nullopt;
		const auto &store = cdb[2] == 0x05 ? blocks_ : iso_;
		DiskBytes out;
		for (uint32_t i = 0; i < count; ++i) {
			auto it = store.find(first + i);
			const DiskBytes sector = it == store.end() ? DiskBytes(kSector, 0) : it->second;
			out.insert(out.end(), sector.begin(), sector.end());
		}
		return out;
	}
	case 0x04: {
		if (cdb[2] != 0x02)
			return std::nullopt;
		DiskBytes out(8, 0x00);
		out[7] = static_cast<uint8_t>(partitions_.size());
		for (const FpDiskPartition &p : partitions_) {
			putLe(out, p.index, 4);
			putLe(out, p.type, 4);
			putLe(out, p.start, 8);
			putLe(out, p.size, 8);
		}
		out.resize(std::min(out.size(), size_t{ 508 }));
		return DiskSimCodec::commandSector(out);
	}
	default:
		return std::nullopt;
	}
}

} /* namespace sim */
} /* namespace cosapi */
