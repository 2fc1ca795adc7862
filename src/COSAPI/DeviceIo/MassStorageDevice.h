/* One open SCSI device of the SCSI generic transport: the descriptor of its
 * device node and the path's named mutex. Each command is one SG_IO
 * request carrying the caller's command block and data. */
#ifndef COSAPI_DEVICEIO_MASSSTORAGEDEVICE_H
#define COSAPI_DEVICEIO_MASSSTORAGEDEVICE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/MassStorageLock.h"

namespace cosapi {
namespace massstorage {

class MassStorageDevice
{
public:
	/* Connect: opens the device node read-only. */
	static DeviceIoRet open(const char *path, std::unique_ptr<MassStorageDevice> &device);
	~MassStorageDevice();
	MassStorageDevice(const MassStorageDevice &) = delete;
	MassStorageDevice &operator=(const MassStorageDevice &) = delete;

	DeviceIoRet sendCmd(const _deviceContext *ctx, const unsigned char *input, size_t inputLength,
			    unsigned char *output, size_t *outputLength);

private:
	MassStorageDevice(int fd, const std::string &path);

	/* One SG_IO request; data may be null when length is 0. */
	DeviceIoRet MassStorage_Inner_SendCommand(bool toDevice, const uint8_t *commandBlock,
						  size_t commandLength, uint8_t *data,
						  size_t dataLength, uint64_t timeoutMs);

	int m_fd;
	MassStorageLock m_lock;
	const std::string m_path;
};

} /* namespace massstorage */
} /* namespace cosapi */

#endif
