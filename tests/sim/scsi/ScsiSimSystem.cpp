/*
 * Stands in for the system calls of the SCSI generic transport while an instance lives. It lists,
 * stats, opens and closes fake device nodes kept under a root directory. sgIo runs each request
 * against the ScsiDeviceSim bound to the node and fills the sg_io_hdr_t the way the kernel's SG_IO
 * would. Nodes, descriptors and recorded open flags share one mutex. Device execution runs outside
 * it.
 */
#include "sim/scsi/ScsiSimSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "sim/scsi/ScsiDeviceSim.h"

namespace cosapi {
namespace sim {

namespace {

constexpr uint16_t kDidTimeOut = 0x03;
constexpr unsigned kInfoCheck = 0x1;

} /* namespace */

// Installing itself and remembering the previous seam means instances must be destroyed in reverse
// order of creation.
ScsiSimSystem::ScsiSimSystem(const std::string &root)
	: root_(root), previous_(seam::setScsiSystem(this))
{
	::mkdir((root_ + "/dev").c_str(), 0755);
}

ScsiSimSystem::~ScsiSimSystem()
{
	seam::setScsiSystem(previous_);
}

void ScsiSimSystem::addNode(const std::string &name, bool block, unsigned major, unsigned minor,
			    int64_t mtimeSeconds, ScsiDeviceSim *device)
{
	/* A plain file stands for the node in listings; its status is ours. */
	std::ofstream(root_ + "/dev/" + name).put('\n');
	std::lock_guard<std::mutex> lock(mutex_);
	// Adding a name twice replaces the earlier node.
	nodes_[name] = Node{ block, major, minor, mtimeSeconds, device };
}

void ScsiSimSystem::setOrder(Order order)
{
	std::lock_guard<std::mutex> lock(mutex_);
	order_ = order;
}

unsigned ScsiSimSystem::openDescriptors() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return static_cast<unsigned>(descriptors_.size());
}

std::vector<int> ScsiSimSystem::openFlags() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return openFlags_;
}

bool ScsiSimSystem::listDirectory(const std::string &path, std::vector<std::string> &names)
{
	// The real directory listing is taken first; only its order is changed, and Order values other
	// than Ascending and Descending keep the system's order.
	if (!seam::systemScsiSystem().listDirectory(path, names))
		return false;
	Order order;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		order = order_;
	}
	if (order == Order::Ascending)
		std::sort(names.begin(), names.end());
	else if (order == Order::Descending)
		std::sort(names.begin(), names.end(), std::greater<std::string>());
	return true;
}

bool ScsiSimSystem::fakeStatus(const std::string &path, struct stat &status) const
{
	const std::string prefix = root_ + "/dev/";
	// Only paths under root/dev/ get fake status; anything else falls through to the real system.
	if (path.compare(0, prefix.size(), prefix) != 0)
		return false;
	const std::string name = path.substr(prefix.size());
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = nodes_.find(name);
	if (it == nodes_.end())
		return false;
	std::memset(&status, 0, sizeof(status));
	// A node appears as a block or character device with mode 0660 and the given device numbers.
	// All other fields stay zero.
	status.st_mode = (it->second.block ? S_IFBLK : S_IFCHR) | 0660;
	status.st_rdev = makedev(it->second.major, it->second.minor);
	status.st_mtim.tv_sec = static_cast<time_t>(it->second.mtime);
	return true;
}

int ScsiSimSystem::lstat(const std::string &path, struct stat &status)
{
	if (fakeStatus(path, status))
		return 0;
	return seam::systemScsiSystem().lstat(path, status);
}

int ScsiSimSystem::stat(const std::string &path, struct stat &status)
{
	if (fakeStatus(path, status))
		return 0;
	return seam::systemScsiSystem().stat(path, status);
}

int ScsiSimSystem::open(const std::string &path, int flags)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Flags are recorded before the lookup, so failed opens appear in openFlags too.
	openFlags_.push_back(flags);
	const std::string prefix = "/dev/";
	// open matches "/dev/<name>" against the node names, not the root directory path.
	auto it = path.compare(0, prefix.size(), prefix) == 0 ? nodes_.find(path.substr(prefix.size()))
							       : nodes_.end();
	if (it == nodes_.end()) {
		errno = ENOENT;
		return -1;
	}
	// A node added without a device can be listed and stat'ed, but opening it fails with ENXIO.
	if (!it->second.device) {
		errno = ENXIO;
		return -1;
	}
	// Descriptors are never reused; each open takes the next number.
	const int fd = nextFd_++;
	descriptors_[fd] = it->first;
	return fd;
}

int ScsiSimSystem::close(int fd)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (descriptors_.erase(fd) == 0) {
		errno = EBADF;
		return -1;
	}
	return 0;
}

int ScsiSimSystem::sgIo(int fd, sg_io_hdr_t &request)
{
	ScsiDeviceSim *device = nullptr;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		auto it = descriptors_.find(fd);
		if (it == descriptors_.end()) {
			errno = EBADF;
			return -1;
		}
		// The device is read under the lock, but execute runs after it is released, so several
		// threads can reach the device at once.
		device = nodes_[it->second].device;
	}

	/* The checks the kernel makes before the command reaches the device. */
	if (request.interface_id != 'S') {
		errno = EINVAL;
		return -1;
	}
	// Command blocks of 1 to 16 bytes are accepted, the same range BulkOnlyDevice enforces.
	if (!request.cmdp || request.cmd_len == 0 || request.cmd_len > 16) {
		errno = EMSGSIZE;
		return -1;
	}
	if (request.dxfer_len > 0 && !request.dxferp) {
		errno = EFAULT;
		return -1;
	}

	ScsiCommand command;
	command.commandBlock.assign(request.cmdp, request.cmdp + request.cmd_len);
	command.toDevice = request.dxfer_direction == SG_DXFER_TO_DEV;
	const uint8_t *data = static_cast<const uint8_t *>(request.dxferp);
	if (command.toDevice && request.dxfer_len)
		command.dataOut.assign(data, data + request.dxfer_len);
	// Only FROM_DEV gives the device room for data. Other directions leave dataInLength at 0, so
	// any data-in is cut away.
	if (request.dxfer_direction == SG_DXFER_FROM_DEV)
		command.dataInLength = request.dxfer_len;
	command.timeoutMs = request.timeout;
	command.sgDirection = request.dxfer_direction;
	command.sgDataLength = request.dxfer_len;
	command.sgDataPointer = request.dxferp != nullptr;
	command.sgSenseRoom = request.mx_sb_len;

	// A requestErrno makes the ioctl itself fail, and no field of the request is written.
	ScsiReply reply = device->execute(command);
	if (reply.requestErrno) {
		errno = reply.requestErrno;
		return -1;
	}
	// Residue starts at the whole buffer, so a timed-out or data-less from-device command reports
	// nothing moved.
	request.resid = static_cast<int>(request.dxfer_len);
	// Latency beyond the request's time-out reports a host time-out with only the check bit, and
	// every status field the device set is ignored.
	if (reply.latencyMs > request.timeout) {
		/* Aborted by the driver: no status from the device. */
		request.host_status = kDidTimeOut;
		request.info = kInfoCheck;
		request.duration = request.timeout;
		return 0;
	}
	// With dxfer_len 96 and a 36-byte INQUIRY answer, resid becomes 60. Data-out commands report
	// resid 0.
	if (request.dxfer_direction == SG_DXFER_FROM_DEV && !reply.data.empty()) {
		std::memcpy(request.dxferp, reply.data.data(), reply.data.size());
		request.resid = static_cast<int>(request.dxfer_len - reply.data.size());
	} else if (command.toDevice) {
		request.resid = 0;
	}
	// Sense is cut to mx_sb_len: 18 bytes of sense with room for 8 writes 8, and with room 0 none.
	const size_t written = std::min<size_t>(reply.sense.size(), request.mx_sb_len);
	if (written && request.sbp)
		std::memcpy(request.sbp, reply.sense.data(), written);
	// reportedSenseLength lets a test claim a sense length that differs from what was copied.
	request.sb_len_wr = static_cast<unsigned char>(
		reply.reportedSenseLength >= 0 ? reply.reportedSenseLength : static_cast<int>(written));
	request.status = reply.status;
	// masked_status is the status shifted right by one, so CHECK CONDITION (2) gives 1.
	request.masked_status = static_cast<unsigned char>(reply.status >> 1);
	request.host_status = reply.hostStatus;
	request.driver_status = reply.driverStatus;
	if (reply.info >= 0)
		request.info = static_cast<unsigned>(reply.info);
	else
		request.info = (reply.status || reply.hostStatus || reply.driverStatus) ? kInfoCheck : 0;
	request.duration = reply.latencyMs;
	return 0;
}

} /* namespace sim */
} /* namespace cosapi */
