/* The Lumo-family disks behind a DiskSim: the Lumo disk (device
 * authentication under its own random number, disk information, its short
 * lock sectors and partition table), the QELM disk (slots chosen by the
 * host, PINs by type, two partitions, the fingerprint module inside with
 * its loader switch and firmware blocks, serial number and ISO area) and
 * the tax disk (a QELM disk that also answers the tax APDUs). Disk
 * commands are answered with status 0F until the vendor channel is open.
 *
 *   DiskSim disk(scsi);
 *   LumoDiskModel model(disk, LumoDiskModel::Kind::Qelm);   // sets the cipher
 *
 * Thread-safe. */
#ifndef TESTS_SIM_DISK_LUMODISKMODEL_H
#define TESTS_SIM_DISK_LUMODISKMODEL_H

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/disk/DiskFingerStore.h"
#include "sim/disk/DiskHostAuth.h"
#include "sim/disk/DiskPin.h"
#include "sim/disk/DiskSectorStore.h"
#include "sim/disk/DiskSim.h"

namespace cosapi {
namespace sim {

/* One Lumo partition entry: three values and 16 further bytes. */
struct LumoPartition {
	uint32_t first = 0;
	uint32_t second = 0;
	uint32_t attribute = 0;
	DiskBytes rest = DiskBytes(16, 0x00);
};

class LumoDiskModel
{
public:
	enum class Kind { Lumo, Qelm, Tax };

	static constexpr uint8_t kMaxTries = 5;

	LumoDiskModel(DiskSim &disk, Kind kind);

	/* --- set-up --- */
	void setSerial(const std::string &serial);
	void setVersion(const std::string &version);
	void setPin(uint8_t type, const DiskBytes &pin);
	void setEnrolTouches(unsigned touches);
	void presentFinger(std::optional<uint8_t> slot);
	void setLocked(unsigned lun, bool locked);
	void setLumoPartitions(const std::vector<LumoPartition> &partitions);
	void setDiskInfo(const DiskBytes &sector);
	void putIsoSector(uint32_t sector, const DiskBytes &data);
	/* The module answers this status to the block with this index. */
	void failModuleBlock(size_t index, uint8_t status);
	/* The platform identifier the disk expects in place of the product's. */
	void expectPlatformId(const std::string &id);

	/* --- state --- */
	std::set<uint8_t> fingers() const;
	bool channelOpen() const;
	bool deviceAuthenticated() const;
	/* QELM family: the host answered the disk's challenge. */
	bool hostAuthenticated() const;
	unsigned deviceAuthFailures() const;
	uint8_t tries(uint8_t type) const;
	bool pinVerified(uint8_t type) const;
	DiskBytes pin(uint8_t type) const;
	bool locked(unsigned lun) const;
	std::string writtenSerial() const;
	bool moduleInLoader() const;
	/* The module's firmware as the blocks brought it, header by header. */
	DiskBytes moduleImage() const;
	size_t moduleBlocks() const;
	/* Tax disk. */
	uint8_t workMode() const;
	DiskBytes initKey() const;

private:
	using Pin = DiskPin;

	DiskSim::Answers command(uint8_t command, const DiskBytes &body);
	DiskSim::Answers commandLocked(uint8_t command, const DiskBytes &body);
	DiskSim::Answers pinCommand(uint8_t command, const DiskBytes &body);
	DiskSim::Answers apdu(const DiskBytes &body);
	DiskSim::Answers stream(const DiskBytes &body);
	bool rawWrite(const DiskBytes &cdb, const DiskBytes &data);
	std::optional<DiskBytes> rawRead(const DiskBytes &cdb, size_t length);
	bool deviceAuth(const DiskBytes &data);
	bool mayUnlock() const;

	const Kind kind_;
	mutable std::mutex mutex_;
	std::string serial_ = "LUMO0001";
	std::string version_ = "LUMODISK-v3.07";
	std::map<uint8_t, Pin> pins_;
	bool channelOpen_ = false;
	bool deviceAuthenticated_ = false;
	unsigned deviceAuthFailures_ = 0;
	DiskBytes random_;
	DiskHostAuth hostAuth_;
	unsigned touches_ = 3;
	std::optional<uint8_t> present_;
	DiskFingerStore fingers_;
	std::array<bool, 3> locked_ = { false, true, true };
	std::vector<LumoPartition> lumoPartitions_;
	DiskBytes diskInfo_;
	DiskSectorStore iso_;
	std::string writtenSerial_;
	std::optional<std::string> platformId_;
	bool moduleLoader_ = false;
	DiskBytes moduleImage_;
	size_t moduleBlocks_ = 0;
	std::optional<std::pair<size_t, uint8_t>> moduleFailure_;
	uint8_t workMode_ = 0;
	DiskBytes initKey_;
	std::array<uint8_t, 3> authStates_ = { 0, 0, 0 };
};

} /* namespace sim */
} /* namespace cosapi */

#endif
