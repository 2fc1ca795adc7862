#include "COSAPI/DeviceIo/MassStorageDevice.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/MassStorageFrame.h"
#include "COSAPI/DeviceIo/MassStorageWire.h"
#include "COSAPI/DeviceIo/ScsiSystem.h"

namespace cosapi {
namespace massstorage {

DeviceIoRet MassStorageDevice::open(const char *path, std::unique_ptr<MassStorageDevice> &device)
{
	if (!path || !*path)
		return DEVIO_ARGUMENTBAD;
	seam::ScsiSystem &system = seam::scsiSystem();
	/* Non-blocking so that a path that is no device node (a FIFO) cannot
	 * hang the open; SG_IO itself always waits for the command. */
	const int fd = system.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return DEVIO_CONNECT_FAIL;

	std::unique_ptr<MassStorageDevice> made(new (std::nothrow) MassStorageDevice(fd, path));
	if (!made) {
		(void)system.close(fd);
		return DEVIO_HOST_MEMORY;
	}
	/* From here the record owns the descriptor. */
	DeviceIoRet locked = made->m_lock.init(path);
	if (locked != DEVIO_OK)
		return locked;
	device = std::move(made);
	return DEVIO_OK;
}

MassStorageDevice::MassStorageDevice(int fd, const std::string &path)
	: m_fd(fd), m_path(path)
{
}

MassStorageDevice::~MassStorageDevice()
{
	/* A command still under way on another thread ends first. */
	MassStorageLock::Guard guard(m_lock);
	if (m_fd >= 0)
		(void)seam::scsiSystem().close(m_fd);
}

DeviceIoRet MassStorageDevice::sendCmd(const _deviceContext *ctx, const unsigned char *input,
				       size_t inputLength, unsigned char *output,
				       size_t *outputLength)
{
	MassStorageLock::Guard guard(m_lock);
	if (guard.result() != DEVIO_OK)
		return guard.result();
	if (!ctx)
		return DEVIO_CALL_NOT_SUPPORTED;
	const uint64_t timeoutMs = MassStorageFrame::timeoutMs(*ctx);

	MassStorageFrame frame;
	if (ctx->mode == DEVIO_MODE_WRITE_ONLY) {
		if (!frame.parse(input, inputLength) || frame.commandLength() > kMaxCommandBlock ||
		    frame.dataLength() > UINT_MAX)
			return DEVIO_ARGUMENTBAD;
		/* The request only reads the data of a transfer to the device. */
		return MassStorage_Inner_SendCommand(true, frame.commandBlock(), frame.commandLength(),
						     const_cast<uint8_t *>(frame.data()),
						     frame.dataLength(), timeoutMs);
	}
	if (ctx->mode == DEVIO_MODE_READ_ONLY) {
		if (!output || !outputLength || !frame.parse(input, inputLength) ||
		    frame.dataLength() != 0 || frame.commandLength() > kMaxCommandBlock ||
		    *outputLength > UINT_MAX)
			return DEVIO_ARGUMENTBAD;
		/* The output length stays as given: SG_IO leaves a short transfer
		 * only in its residue, which callers of this transport never saw. */
		return MassStorage_Inner_SendCommand(false, frame.commandBlock(), frame.commandLength(),
						     output, *outputLength, timeoutMs);
	}
	return DEVIO_CALL_NOT_SUPPORTED;
}

DeviceIoRet MassStorageDevice::MassStorage_Inner_SendCommand(bool toDevice,
							     const uint8_t *commandBlock,
							     size_t commandLength, uint8_t *data,
							     size_t dataLength, uint64_t timeoutMs)
{
	uint8_t command[kMaxCommandBlock] = {};
	if (commandLength > sizeof(command))
		return DEVIO_ARGUMENTBAD;
	if (commandLength)
		std::memcpy(command, commandBlock, commandLength);
	uint8_t sense[kSenseSize] = {};

	sg_io_hdr_t request;
	std::memset(&request, 0, sizeof(request));
	request.interface_id = kSgInterfaceId;
	request.dxfer_direction = toDevice ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV;
	request.cmd_len = static_cast<unsigned char>(commandLength);
	request.cmdp = command;
	request.mx_sb_len = sizeof(sense);
	request.sbp = sense;
	if (data && dataLength) {
		request.dxfer_len = static_cast<unsigned int>(dataLength);
		request.dxferp = data;
	}
	request.timeout = static_cast<unsigned int>(std::min<uint64_t>(timeoutMs, UINT_MAX));

	if (seam::scsiSystem().sgIo(m_fd, request) != 0) {
		const int error = errno;
		CommUtil_RecLog(nullptr, 1, __FILE__, __func__, __LINE__, "SG_IO on %s failed: %s",
				m_path.c_str(), std::strerror(error));
		return DEVIO_COMMUNICATE_FAIL;
	}
	if ((request.info & kSgInfoCheck) || request.status != 0) {
		CommUtil_RecLog(nullptr, 1, __FILE__, __func__, __LINE__,
				"SCSI command 0x%02x on %s: status 0x%02x host 0x%04x driver 0x%04x",
				command[0], m_path.c_str(), request.status, request.host_status,
				request.driver_status);
		/* The driver reports what it wrote; never trust it beyond the
		 * buffer it was given. */
		const size_t senseLength = std::min<size_t>(request.sb_len_wr, sizeof(sense));
		if (senseLength)
			CommUtil_RecData(nullptr, 1, __FILE__, __func__, __LINE__, "sense", sense,
					 senseLength);
		return DEVIO_COMMUNICATE_FAIL;
	}
	return DEVIO_OK;
}

} /* namespace massstorage */
} /* namespace cosapi */
