/*
 * Lists serial device nodes by walking the sysfs tty class directory (through the seam's sysPath)
 * and keeping only entries whose device link names a driver. It also turns a list of paths into
 * the NUL-separated buffer the C enumerator hands back. ports() reads the directory through
 * DirEntries and classifies each entry with driverOf. Legacy 8250 entries are held back and kept
 * only when the probe seam reports a known port type. report() does not depend on the directory
 * walk and works on any vector of paths.
 */
#include "COSAPI/DeviceIo/SerialPortEnumerator.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/DeviceIo/SerialPortProbe.h"

namespace cosapi {

namespace {

constexpr const char kTtyClassDir[] = "/sys/class/tty/";
constexpr const char kDevDir[] = "/dev/";
constexpr const char kLegacyDriver[] = "serial8250";
constexpr size_t kLinkBufferSize = 1024;
constexpr int kPortUnknown = 0;

/* scandir's list, entries and array freed together. */
class DirEntries
{
public:
	explicit DirEntries(const std::string &dir)
	{
		// A failed scan is reported on stderr and treated as an empty directory, so ports() then
		// returns an empty list rather than an error.
		count_ = ::scandir(dir.c_str(), &list_, nullptr, nullptr);
		if (count_ < 0) {
			std::perror("scandir");
			count_ = 0;
			list_ = nullptr;
		}
	}
	~DirEntries()
	{
		for (int i = 0; i < count_; ++i)
			std::free(list_[i]);
		std::free(list_);
	}
	DirEntries(const DirEntries &) = delete;
	DirEntries &operator=(const DirEntries &) = delete;

	int size() const { return count_; }
	const char *name(int i) const { return list_[i]->d_name; }

private:
	struct dirent **list_ = nullptr;
	int count_ = 0;
};

} /* namespace */

std::string SerialPortEnumerator::driverOf(const std::string &ttyDir)
{
	std::string device = ttyDir + "/device";
	struct stat st;
	// lstat, not stat: the device entry must itself be a symbolic link; a plain or missing entry
	// yields "" and ports() skips that tty.
	if (::lstat(device.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
		return std::string();

	/* One byte short of the buffer so the target always ends in a NUL. */
	char target[kLinkBufferSize];
	std::memset(target, 0, sizeof(target));
	ssize_t n = ::readlink((device + "/driver").c_str(), target, sizeof(target) - 1);
	if (n < 1)
		return std::string();
	const char *slash = std::strrchr(target, '/');
	return std::string(slash ? slash + 1 : target);
}

std::vector<std::string> SerialPortEnumerator::ports()
{
	const std::string classDir = seam::sysPath(kTtyClassDir);
	DirEntries entries(classDir);

	std::vector<std::string> result;
	std::vector<std::string> legacy;
	for (int i = entries.size() - 1; i >= 0; --i) {
		const char *name = entries.name(i);
		if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
			continue;
		std::string driver = driverOf(classDir + name);
		if (driver.empty())
			continue;
		std::string path = std::string(kDevDir) + name;
		if (driver == kLegacyDriver)
			legacy.push_back(path);
		else
			result.push_back(path);
	}

	/* The 8250 driver registers its legacy ports whether a UART answers
	 * there or not; only a known port type means one does. */
	seam::SerialPortProbe &probe = seam::serialPortProbe();
	for (const std::string &path : legacy) {
		// A probe that cannot open or query the node counts the same as PORT_UNKNOWN: the path is
		// dropped.
		int type = kPortUnknown;
		if (probe.portType(path, type) && type != kPortUnknown)
			result.push_back(path);
	}
	return result;
}

DeviceIoRet SerialPortEnumerator::report(const std::vector<std::string> &paths, char *buffer,
					 size_t *length, size_t *count)
{
	if (!length || !count)
		return DEVIO_ARGUMENTBAD;

	// Starts at 1 for the closing NUL; e.g. "/dev/ttyUSB0" and "/dev/ttyS0" need 1 + 13 + 11 = 25
	// bytes, and an empty list needs just 1.
	size_t needed = 1;
	for (const std::string &path : paths)
		needed += path.size() + 1;

	if (buffer) {
		// A buffer that is too small is left untouched; the caller gets the needed size and the
		// count and can call again.
		if (*length < needed) {
			*length = needed;
			*count = paths.size();
			return DEVIO_BUFFER_TOO_SMALL;
		}
		ByteWriter out(reinterpret_cast<uint8_t *>(buffer), *length);
		for (const std::string &path : paths) {
			out.bytes(path.data(), path.size());
			out.u8(0);
		}
		out.u8(0);
	}
	*length = needed;
	*count = paths.size();
	return DEVIO_OK;
}

} /* namespace cosapi */
