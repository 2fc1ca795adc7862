/*
 * Models a disk in loader mode as a flash image of kFlashSize bytes that starts erased (FF) and is
 * reached only through plain raw vendor commands starting FC. Reads C0 and C4 return the identity
 * and flash contents. Writes C1, C3 and C5 count starts and restarts, erase one block or set the
 * user-cleared flag, and program bytes. Every handler takes the model's own mutex; tests read the
 * outcome through flash(), erases(), writes() and the counters.
 */
#include "sim/disk/FpDiskLoaderModel.h"

#include <algorithm>

#include "COSAPI/CommandChannel/DiskSettings.h"

namespace cosapi {
namespace sim {

namespace {

constexpr uint32_t kSerialAt = 0x79000;
constexpr size_t kBlock = 0x1000;

// Reads `width` bytes little-endian and stops at the end of b, so missing bytes count as zero;
// bytes 00 10 with width 4 give 0x1000.
uint32_t le(const DiskBytes &b, size_t at, size_t width)
{
	uint32_t v = 0;
	for (size_t i = 0; i < width && at + i < b.size(); ++i)
		v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
	return v;
}

} /* namespace */

FpDiskLoaderModel::FpDiskLoaderModel(DiskSim &disk) : flash_(kFlashSize, 0xFF)
{
	// The identity starts from the library's disk settings, and setIdentity replaces it.
	const DiskSettings settings = DiskSettings::current();
	identity_.assign(settings.loaderIdentity.begin(), settings.loaderIdentity.end());
	// The framed channel's cipher is switched off, and every route below is Plain.
	disk.setChannelEnciphered(false);
	auto w = [this](const DiskBytes &cdb, const DiskBytes &data) { return write(cdb, data); };
	auto r = [this](const DiskBytes &cdb, size_t n) { return read(cdb, n); };
	// C0 and C4 share the read handler, and C1, C3 and C5 share the write handler; each handler
	// dispatches on cdb[1].
	disk.onRawRead({ 0xFC, 0xC0 }, DiskCipher::Plain, r);
	disk.onRawRead({ 0xFC, 0xC4 }, DiskCipher::Plain, r);
	disk.onRawWrite({ 0xFC, 0xC1 }, DiskCipher::Plain, w);
	disk.onRawWrite({ 0xFC, 0xC3 }, DiskCipher::Plain, w);
	disk.onRawWrite({ 0xFC, 0xC5 }, DiskCipher::Plain, w);
	setSerial("LDR0001");
}

void FpDiskLoaderModel::setIdentity(const DiskBytes &identity)
{
	std::lock_guard<std::mutex> lock(mutex_);
	identity_ = identity;
}

void FpDiskLoaderModel::setSerial(const std::string &serial)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The serial field is 32 bytes at kSerialAt: a length byte, then up to 31 characters, with the
	// rest zero.
	std::fill(flash_.begin() + kSerialAt, flash_.begin() + kSerialAt + 32, 0x00);
	flash_[kSerialAt] = static_cast<uint8_t>(serial.size());
	std::copy(serial.begin(), serial.begin() + static_cast<long>(std::min<size_t>(serial.size(), 31)),
		  flash_.begin() + kSerialAt + 1);
}

void FpDiskLoaderModel::failEraseAt(std::optional<uint32_t> address)
{
	std::lock_guard<std::mutex> lock(mutex_);
	failErase_ = address;
}

DiskBytes FpDiskLoaderModel::flash(uint32_t address, size_t length) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The length is compared with the room left, not address + length with the size, so the sum
	// cannot overflow; an out-of-range request returns empty data.
	if (address > kFlashSize || length > kFlashSize - address)
		return {};
	return DiskBytes(flash_.begin() + address, flash_.begin() + address + static_cast<long>(length));
}

std::vector<uint32_t> FpDiskLoaderModel::erases() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return erases_;
}

std::vector<FlashWrite> FpDiskLoaderModel::writes() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return writes_;
}

bool FpDiskLoaderModel::userCleared() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return userCleared_;
}

unsigned FpDiskLoaderModel::starts() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return starts_;
}

unsigned FpDiskLoaderModel::restarts() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return restarts_;
}

bool FpDiskLoaderModel::write(const DiskBytes &cdb, const DiskBytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A block of any other length fails every command.
	if (cdb.size() != 16)
		return false;
	switch (cdb[1]) {
	case 0xC1:
		// A start carries no data and has zeros at bytes 2, 3 and 5; byte 4 picks a start (00) or
		// a restart (01).
		if (!data.empty() || cdb[2] || cdb[3] || cdb[5])
			return false;
		if (cdb[4] == 0x00)
			++starts_;
		else if (cdb[4] == 0x01)
			++restarts_;
		else
			return false;
		return true;
	case 0xC3: {
		// Address is LE32 at byte 4 and mode is LE16 at byte 8.
		const uint32_t address = le(cdb, 4, 4);
		const uint32_t mode = le(cdb, 8, 2);
		if (!data.empty() || cdb[2] || cdb[3])
			return false;
		// Mode 2 at address 0 only sets the flag and leaves the flash as it is.
		if (mode == 2 && address == 0) {
			userCleared_ = true;
			return true;
		}
		// Mode 0 erases one 4096-byte block at an aligned address: 0x79000 passes, while 0x79010
		// leaves 0x10 and fails.
		if (mode != 0 || address % kBlock || address >= kFlashSize)
			return false;
		// The failing address a test sets refuses the erase without recording it or touching
		// flash.
		if (failErase_ && *failErase_ == address)
			return false;
		erases_.push_back(address);
		std::fill(flash_.begin() + address, flash_.begin() + address + kBlock, 0xFF);
		return true;
	}
	case 0xC5: {
		// Length is LE16 at byte 2 (1 to 0x8000, and equal to the data sent), and address is LE32
		// at byte 4; the range is checked against the room left.
		const size_t length = le(cdb, 2, 2);
		const uint32_t address = le(cdb, 4, 4);
		if (!length || length > 0x8000 || data.size() != length || address > kFlashSize ||
		    length > kFlashSize - address)
			return false;
		// Bytes are copied over whatever is there, with no check that the target was erased.
		std::copy(data.begin(), data.end(), flash_.begin() + address);
		writes_.push_back({ address, length });
		return true;
	}
	default:
		return false;
	}
}

std::optional<DiskBytes> FpDiskLoaderModel::read(const DiskBytes &cdb, size_t length)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (cdb.size() != 16)
		return std::nullopt;
	// C0 needs the fixed pattern in bytes 2 to 7 and a 4-byte transfer; the identity may be any
	// length, and DiskSim zero-fills or cuts it to 4.
	if (cdb[1] == 0xC0) {
		const DiskBytes expected = { 0x04, 0x00, 'Q', 'X', 'W', 0x00 };
		if (!std::equal(expected.begin(), expected.end(), cdb.begin() + 2) || length != 4)
			return std::nullopt;
		return identity_;
	}
	// For C4, length is LE16 at byte 2 and address is LE32 at byte 4, and the transfer length must
	// equal the length field.
	const size_t n = le(cdb, 2, 2);
	const uint32_t address = le(cdb, 4, 4);
	if (n != length || address > kFlashSize || n > kFlashSize - address)
		return std::nullopt;
	return DiskBytes(flash_.begin() + address, flash_.begin() + address + static_cast<long>(n));
}

} /* namespace sim */
} /* namespace cosapi */
