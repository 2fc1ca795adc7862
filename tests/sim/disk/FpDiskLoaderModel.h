/* The boot loader of a fingerprint disk behind a DiskSim: it answers the
 * handshake with its identity, keeps a 512 KiB flash (erased to FF) with
 * the serial-number record, erases blocks, takes block writes, and records
 * every erase, write and start so a test can compare the reassembled
 * images byte for byte. Commands are vendor blocks FC, command byte,
 * parameters; nothing is enciphered.
 *
 * Thread-safe. */
#ifndef TESTS_SIM_DISK_FPDISKLOADERMODEL_H
#define TESTS_SIM_DISK_FPDISKLOADERMODEL_H

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/disk/DiskSim.h"

namespace cosapi {
namespace sim {

struct FlashWrite {
	uint32_t address = 0;
	size_t length = 0;
};

class FpDiskLoaderModel
{
public:
	static constexpr size_t kFlashSize = 0x80000;

	explicit FpDiskLoaderModel(DiskSim &disk);

	void setIdentity(const DiskBytes &identity);
	void setSerial(const std::string &serial);
	/* The erase of this block fails (CHECK CONDITION). */
	void failEraseAt(std::optional<uint32_t> address);

	DiskBytes flash(uint32_t address, size_t length) const;
	std::vector<uint32_t> erases() const;
	std::vector<FlashWrite> writes() const;
	bool userCleared() const;
	unsigned starts() const;
	unsigned restarts() const;

private:
	bool write(const DiskBytes &cdb, const DiskBytes &data);
	std::optional<DiskBytes> read(const DiskBytes &cdb, size_t length);

	mutable std::mutex mutex_;
	DiskBytes identity_;
	DiskBytes flash_;
	std::optional<uint32_t> failErase_;
	std::vector<uint32_t> erases_;
	std::vector<FlashWrite> writes_;
	bool userCleared_ = false;
	unsigned starts_ = 0;
	unsigned restarts_ = 0;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
