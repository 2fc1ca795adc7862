/* The fingerprint disk behind a DiskSim: finger slots with names, the user
 * PIN with its tries, two protected partitions with their lock states and
 * the partition table, the ISO area, the vendor channel, the boot-loader
 * switch, and the host authentication it checks (challenge, masked and
 * enciphered answer; the write is taken either way). A disk set to require
 * the authentication answers disk commands with status 0F until the host
 * is authenticated: that is where a refused host learns the verdict.
 *
 *   DiskSim disk(scsi);
 *   FpDiskModel model(disk, FpDiskModel::Kind::Type1);   // sets the disk's cipher
 *   model.presentFinger(3);                              // what the sensor sees
 *
 * Thread-safe. */
#ifndef TESTS_SIM_DISK_FPDISKMODEL_H
#define TESTS_SIM_DISK_FPDISKMODEL_H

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
#include "sim/disk/DiskModelCommon.h"
#include "sim/disk/DiskPin.h"
#include "sim/disk/DiskSectorStore.h"
#include "sim/disk/DiskSim.h"

namespace cosapi {
namespace sim {

class FpDiskModel
{
public:
	/* Type 1 to 3 encipher their sectors (type 3 locks always under the
	 * key and has two partitions to unlock); Plain does not encipher. */
	enum class Kind { Type1, Type2, Type3, Plain };

	static constexpr uint8_t kMaxTries = 5;

	FpDiskModel(DiskSim &disk, Kind kind);

	/* --- set-up --- */
	void setSerial(const std::string &serial);
	void setFeatureWord(uint32_t word);
	void setDeviceName(const std::string &name);
	void setVersion(const std::string &version);
	void setExtraInfo(const DiskBytes &info);
	void setPin(const DiskBytes &pin);
	void setAuthKeys(const DiskBytes &key0, const DiskBytes &key1);
	/* The touches one enrolment takes: each is an idle read and a "good
	 * finger" answer, the last one the final answer. */
	void setEnrolTouches(unsigned touches);
	/* The finger on the sensor at the next verification. */
	void presentFinger(std::optional<uint8_t> slot);
	void setPartitions(const std::vector<FpDiskPartition> &partitions);
	void setLocked(unsigned lun, bool locked);
	/* Disk commands refused (status 0F) until the host is authenticated;
	 * off at first. */
	void setRequireAuth(bool require);
	void putIsoSector(uint32_t sector, const DiskBytes &data);

	/* --- state --- */
	std::set<uint8_t> fingers() const;
	std::string name(uint8_t slot) const;
	bool channelOpen() const;
	bool authenticated() const;
	unsigned authFailures() const;
	uint8_t tries() const;
	bool pinVerified() const;
	DiskBytes pin() const;
	bool locked(unsigned lun) const;
	bool inLoader() const;
	std::vector<FpDiskPartition> partitions() const;
	DiskBytes isoSector(uint32_t sector) const;

private:
	DiskSim::Answers command(uint8_t command, const DiskBytes &body);
	DiskSim::Answers commandLocked(uint8_t command, const DiskBytes &body);
	bool rawWrite(const DiskBytes &cdb, const DiskBytes &data);
	std::optional<DiskBytes> rawRead(const DiskBytes &cdb, size_t length);
	bool storeTable(const DiskBytes &sector);

	const Kind kind_;
	mutable std::mutex mutex_;
	std::string serial_ = "FPD0001";
	uint32_t featureWord_ = 0x00010203;
	std::string deviceName_ = "KRVN FP DISK";
	std::string version_ = "FPDISK V1.00";
	DiskBytes extraInfo_ = { 0x01, 0x02 };
	DiskPin pin_{ { '1', '2', '3', '4', '5', '6' } };
	bool pinSet_ = true;
	DiskHostAuth::Keys authKeys_;
	DiskHostAuth auth_;
	bool authenticated_ = false;
	unsigned authFailures_ = 0;
	bool requireAuth_ = false;
	bool channelOpen_ = false;
	bool loader_ = false;
	unsigned touches_ = 3;
	std::optional<uint8_t> present_;
	DiskFingerStore fingers_;
	std::vector<FpDiskPartition> partitions_;
	std::array<bool, 3> locked_ = { false, true, true };
	DiskSectorStore iso_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
