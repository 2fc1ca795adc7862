/*
 * Simulates the secure disk's side of a DiskSim. The constructor registers framed commands and raw
 * sector reads and writes, and every handler funnels into command, rawRead or rawWrite, each of
 * which takes mutex_. A host authentication write sets authenticated_, which gates the PIN
 * commands and the block area. The serial, ISO area, boot-ROM switch and partition table need no
 * authentication. Setters seed state from the test, and getters report what the host did.
 */
#include "sim/disk/SafeDiskModel.h"

#include <algorithm>

#include "COSAPI/CommandChannel/DiskSettings.h"

namespace cosapi {
namespace sim {

using namespace diskcommon;

SafeDiskModel::SafeDiskModel(DiskSim &disk, Kind kind) : kind_(kind)
{
	// The default authentication keys and the disk's sector key are read from
	// DiskSettings::current() at construction. setAuthKeys can replace the authentication keys
	// afterwards, but the sector key set here stays.
	const DiskSettings settings = DiskSettings::current();
	authKeys_[0].assign(settings.authKeys[0].begin(), settings.authKeys[0].end());
	authKeys_[1].assign(settings.authKeys[1].begin(), settings.authKeys[1].end());
	// Default table of three entries; setPartitions replaces it wholesale.
	partitions_ = { { 0, 1, 0, 4096 }, { 1, 3, 4096, 65536 }, { 2, 7, 69632, 1024 } };
	disk.setKey(DiskBytes(settings.sectorKeyA.begin(), settings.sectorKeyA.end()));
	/* Only the second kind frames enciphered commands (its PINs); the
	 * APDU pass-through of the first travels plain. */
	disk.setChannelEnciphered(kind == Kind::Safe2);
	// Framed command 0x54 has no case of its own in command(): it reaches the PIN change through
	// the default branch.
	for (uint8_t c : { 0x00, 0x51, 0x52, 0x53, 0x54 })
		disk.onCommand(c, [this, c](const DiskBytes &body) { return command(c, body); });

	// Reads and writes each arrive at one function, which dispatches on the CDB bytes again.
	auto write = [this](const DiskBytes &cdb, const DiskBytes &data) { return rawWrite(cdb, data); };
	auto read = [this](const DiskBytes &cdb, size_t n) { return rawRead(cdb, n); };
	disk.onRawRead(DiskBlock::exact({ 0x3C, 0x03 }), DiskCipher::Plain, read);
	disk.onRawRead(DiskBlock::exact({ 0x3C, 0x06, 0x01 }), DiskCipher::Plain, read);
	// The authentication write, the boot-ROM write and the partition-table read are registered as
	// DiskCipher::Always; the rest are registered as Plain.
	disk.onRawWrite(DiskBlock::exact({ 0x3B, 0x07, 0x01 }, { 3 }), DiskCipher::Always, write);
	disk.onRawWrite(DiskBlock::exact({ 0x3B, 0x04 }), DiskCipher::Plain, write);
	// The 05 00 and 02 00 ranges go to the ISO store, and the 05 05 and 02 05 ranges go to the
	// block store (see rawWrite and rawRead).
	disk.onRawWrite(sectorRangeBlock({ 0x3B, 0x05, 0x00 }), DiskCipher::Plain, write);
	disk.onRawRead(sectorRangeBlock({ 0x3C, 0x02, 0x00 }), DiskCipher::Plain, read);
	disk.onRawWrite(DiskBlock::exact({ 0x3B, 0x01 }), DiskCipher::Always, write);
	disk.onRawWrite(sectorRangeBlock({ 0x3B, 0x05, 0x05 }), DiskCipher::Plain, write);
	disk.onRawRead(sectorRangeBlock({ 0x3C, 0x02, 0x05 }), DiskCipher::Plain, read);
	disk.onRawRead(DiskBlock::exact({ 0x3C, 0x04, 0x02 }), DiskCipher::Always, read);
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
	blocks_.put(address, data);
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
	return blocks_.at(address);
}

DiskBytes SafeDiskModel::isoSector(uint32_t sector) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return iso_.at(sector);
}

DiskBytes SafeDiskModel::pin() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pin_.value;
}

uint8_t SafeDiskModel::tries() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pin_.tries;
}

bool SafeDiskModel::pinVerified() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return pin_.verified;
}

DiskSim::Answers SafeDiskModel::command(uint8_t command, const DiskBytes &body)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Command 00 works before authentication: body 01 02 03 comes back as 03 02 01 90 00, wrapped
	// in status kOk.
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
		// Expects exactly one byte, and reports kOk only when the PIN is already verified and that
		// byte is 01.
		if (body.size() != 1)
			return status(0x0B);
		return status(pin_.verified && body[0] == 0x01 ? kOk : kPinWrong);
	case 0x52:
		// Two data bytes: zero, then the tries left.
		return status(kOk, { 0, pin_.tries });
	case 0x53:
		return pin_.verify(body);
	default:
		// Only 0x54 is registered besides the cases above, so this branch is the PIN change; a
		// wrong old PIN is reported as kPinWrong.
		return pin_.change(body, kPinWrong);
	}
}

bool SafeDiskModel::rawWrite(const DiskBytes &cdb, const DiskBytes &data)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Every write must be whole sectors; an empty payload passes this test, since 0 % kSector is
	// 0.
	if (cdb[0] != 0x3B || data.size() % kSector)
		return false;
	switch (cdb[1]) {
	case 0x07: {
		// cdb[3] picks the key. authenticated_ is overwritten on each attempt, so a failed retry
		// revokes an earlier success. Returning true either way means the host's write itself
		// never fails here.
		const bool ok = auth_.settle(auth_.check(authKeys_, cdb[3], data));
		authenticated_ = ok;
		if (!ok)
			++authFailures_;
		return true;
	}
	case 0x04:
		// data[0] is the serial length, capped at 200, and the serial is the bytes after it: for
		// example, 08 followed by eight characters.
		if (!DiskSimCodec::hasTrailer(data) || data[0] > 200)
			return false;
		writtenSerial_.assign(data.begin() + 1, data.begin() + 1 + data[0]);
		return true;
	case 0x01:
		if (!bootRomSector(data))
			return false;
		bootRom_ = true;
		return true;
	case 0x05:
		// Sub-code 05 addresses the data blocks and needs authentication; any other sub-code
		// writes the ISO area.
		if (cdb[2] == 0x05 && !authenticated_)
			return false;
		return (cdb[2] == 0x05 ? blocks_ : iso_).write(cdb, data);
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
	case 0x06:
		// The challenge is readable before authentication; the answer to it comes back through the
		// 07 write.
		return auth_.challengeSector();
	case 0x03:
		return lengthPrefixed(serial_);
	case 0x02:
		if (cdb[2] == 0x05 && !authenticated_)
			return std::nullopt;
		return (cdb[2] == 0x05 ? blocks_ : iso_).read(cdb, length);
	case 0x04:
		// Only the 04 02 read is registered, but the third byte is checked again here.
		if (cdb[2] != 0x02)
			return std::nullopt;
		return partitionTableSector(partitions_);
	default:
		return std::nullopt;
	}
}

} /* namespace sim */
} /* namespace cosapi */
