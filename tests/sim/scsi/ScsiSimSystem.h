/* Stands in for the kernel under the SCSI generic transport: device nodes
 * under the test root's "/dev" (files whose status it fakes, since a test
 * cannot make real nodes), descriptors opened on them, and the kernel's
 * half of SG_IO in front of a ScsiDeviceSim. Directory listings can be put
 * in a fixed order, so that tests choose what "directory order" means.
 * Installed as the transport's system seam for its lifetime. */
#ifndef TESTS_SIM_SCSI_SCSISIMSYSTEM_H
#define TESTS_SIM_SCSI_SCSISIMSYSTEM_H

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/ScsiSystem.h"

namespace cosapi {
namespace sim {

class ScsiDeviceSim;

class ScsiSimSystem : public seam::ScsiSystem
{
public:
	enum class Order { System, Ascending, Descending };

	/* root: the test root that the fixed system paths point to. */
	explicit ScsiSimSystem(const std::string &root);
	~ScsiSimSystem() override;
	ScsiSimSystem(const ScsiSimSystem &) = delete;
	ScsiSimSystem &operator=(const ScsiSimSystem &) = delete;

	/* A node "/dev/<name>" (block or character) with its numbers and
	 * modification time; opening it reaches the device, if one is given. */
	void addNode(const std::string &name, bool block, unsigned major, unsigned minor,
		     int64_t mtimeSeconds = 1000, ScsiDeviceSim *device = nullptr);
	/* Order of every directory listing from now on. */
	void setOrder(Order order);

	/* Descriptors open right now, and the flags of every open so far. */
	unsigned openDescriptors() const;
	std::vector<int> openFlags() const;

	bool listDirectory(const std::string &path, std::vector<std::string> &names) override;
	int lstat(const std::string &path, struct stat &status) override;
	int stat(const std::string &path, struct stat &status) override;
	int open(const std::string &path, int flags) override;
	int sgIo(int fd, sg_io_hdr_t &request) override;
	int close(int fd) override;

private:
	struct Node {
		bool block = true;
		unsigned major = 0;
		unsigned minor = 0;
		int64_t mtime = 0;
		ScsiDeviceSim *device = nullptr;
	};

	bool fakeStatus(const std::string &path, struct stat &status) const;

	const std::string root_;
	mutable std::mutex mutex_;
	std::map<std::string, Node> nodes_; /* by name under /dev */
	std::map<int, std::string> descriptors_;
	std::vector<int> openFlags_;
	int nextFd_ = 1000;
	Order order_ = Order::System;
	seam::ScsiSystem *previous_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
