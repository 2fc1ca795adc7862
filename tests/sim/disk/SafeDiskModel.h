/* The secure disks behind a DiskSim: the host authentication it checks at
 * connect (challenge, masked and enciphered answer; the write is taken
 * either way), the serial number, the ISO area, the boot-ROM switch, the
 * data blocks (numbered as the disk numbers them), the partition table
 * and, for the second kind, the user PIN in framed sectors under the
 * disk's key. Block commands and PIN commands are refused until the host
 * is authenticated: that is where a refused host learns the verdict.
 * Framed command 00 echoes the APDU it carries, reversed, with 90 00.
 *
 * Thread-safe. */
#ifndef TESTS_SIM_DISK_SAFEDISKMODEL_H
#define TESTS_SIM_DISK_SAFEDISKMODEL_H

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/disk/DiskHostAuth.h"
#include "sim/disk/DiskPin.h"
#include "sim/disk/DiskSectorStore.h"
#include "sim/disk/DiskSim.h"
#include "sim/disk/FpDiskModel.h"

namespace cosapi {
namespace sim {

class SafeDiskModel
{
public:
	enum class Kind { Safe, Safe2 };

	static constexpr uint8_t kMaxTries = 5;

	SafeDiskModel(DiskSim &disk, Kind kind);

	void setSerial(const std::string &serial);
	void setAuthKeys(const DiskBytes &key0, const DiskBytes &key1);
	void setPartitions(const std::vector<FpDiskPartition> &partitions);
	void putBlock(uint32_t address, const DiskBytes &data);

	bool authenticated() const;
	unsigned authFailures() const;
	bool inBootRom() const;
	std::string writtenSerial() const;
	DiskBytes block(uint32_t address) const;
	DiskBytes isoSector(uint32_t sector) const;
	DiskBytes pin() const;
	uint8_t tries() const;
	bool pinVerified() const;

private:
	DiskSim::Answers command(uint8_t command, const DiskBytes &body);
	bool rawWrite(const DiskBytes &cdb, const DiskBytes &data);
	std::optional<DiskBytes> rawRead(const DiskBytes &cdb, size_t length);

	[[maybe_unused]] const Kind kind_;
	mutable std::mutex mutex_;
	std::string serial_ = "SAFE0001";
	DiskHostAuth::Keys authKeys_;
	DiskHostAuth auth_;
	bool authenticated_ = false;
	unsigned authFailures_ = 0;
	bool bootRom_ = false;
	std::string writtenSerial_;
	std::vector<FpDiskPartition> partitions_;
	DiskSectorStore blocks_;
	DiskSectorStore iso_;
	DiskPin pin_{ { '6', '5', '4', '3', '2', '1' } };
};

} /* namespace sim */
} /* namespace cosapi */

#endif
