/* A crypt-store block disk as a user device kind: requests arrive in the
 * device context alone (kind in the option field, record address in the
 * value field) and are served from an in-memory disk. */
#ifndef TESTS_SIM_BLOCKDISK_BLOCKDISKSIMDEVICE_H
#define TESTS_SIM_BLOCKDISK_BLOCKDISKSIMDEVICE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"

namespace cosapi {
namespace sim {

class BlockDiskSimDevice
{
public:
	/* What the device kind saw of one request. */
	struct Seen {
		uint32_t kind = 0;
		uint64_t block = 0;
		uint64_t length = 0;
		bool hadBytes = false; /* any input or output buffer given */
		uint32_t mode = 0;
	};

	BlockDiskSimDevice(uint32_t code, std::string path, size_t bytes);
	~BlockDiskSimDevice();

	BlockDiskSimDevice(const BlockDiskSimDevice &) = delete;
	BlockDiskSimDevice &operator=(const BlockDiskSimDevice &) = delete;

	DeviceIoRet registered() const { return registered_; }
	const std::string &path() const { return path_; }
	/* The size reported for a size request (the disk's bytes by default). */
	void reportSize(uint64_t size);
	/* The next request fails with this code and is not served. */
	void failNext(DeviceIoRet code);
	std::vector<Seen> seen() const;
	std::vector<uint8_t> contents() const;

	DeviceIoRet serve(const _deviceContext &ctx, bool hadBytes);

private:
	uint32_t code_;
	std::string path_;
	DeviceIoRet registered_ = DEVIO_UNKOWN;
	mutable std::mutex mutex_;
	std::vector<uint8_t> disk_;
	uint64_t reportedSize_;
	DeviceIoRet failNext_ = DEVIO_OK;
	std::vector<Seen> seen_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
