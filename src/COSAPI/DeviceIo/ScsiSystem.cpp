/*
 * Provides the kernel-backed ScsiSystem and a process-wide switch that lets another implementation
 * stand in for it. scsiSystem() reads an atomic pointer and falls back to the system object when
 * the pointer is null; setScsiSystem swaps the pointer and returns the old one.
 */
#include "COSAPI/DeviceIo/ScsiSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace cosapi {
namespace seam {

namespace {

struct DirCloser {
	void operator()(DIR *dir) const { ::closedir(dir); }
};

class SystemScsiSystem : public ScsiSystem
{
public:
	bool listDirectory(const std::string &path, std::vector<std::string> &names) override
	{
		std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
		if (!dir)
			return false;
		// names is cleared only after the directory has opened, so on failure it keeps its earlier
		// contents.
		names.clear();
		while (struct dirent *entry = ::readdir(dir.get()))
			names.emplace_back(entry->d_name);
		return true;
	}
	int lstat(const std::string &path, struct stat &status) override
	{
		return ::lstat(path.c_str(), &status);
	}
	int stat(const std::string &path, struct stat &status) override
	{
		return ::stat(path.c_str(), &status);
	}
	int open(const std::string &path, int flags) override
	{
		return ::open(path.c_str(), flags);
	}
	int sgIo(int fd, sg_io_hdr_t &request) override { return ::ioctl(fd, SG_IO, &request); }
	int close(int fd) override { return ::close(fd); }
};

SystemScsiSystem systemImplementation;
std::atomic<ScsiSystem *> current{ nullptr };

} /* namespace */

ScsiSystem &systemScsiSystem()
{
	return systemImplementation;
}

ScsiSystem &scsiSystem()
{
	// The acquire load pairs with the exchange in setScsiSystem, so an implementation set by
	// another thread is seen fully built.
	ScsiSystem *system = current.load(std::memory_order_acquire);
	return system ? *system : systemImplementation;
}

ScsiSystem *setScsiSystem(ScsiSystem *system)
{
	return current.exchange(system, std::memory_order_acq_rel);
}

} /* namespace seam */
} /* namespace cosapi */
