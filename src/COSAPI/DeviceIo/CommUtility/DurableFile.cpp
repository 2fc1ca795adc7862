#include "COSAPI/DeviceIo/CommUtility/DurableFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cosapi {

namespace {

std::atomic<DurableFile::Probe *> g_probe{ nullptr };

void tell(DurableFile::Step step, const std::string &path)
{
	if (DurableFile::Probe *p = g_probe.load())
		p->onStep(step, path);
}

struct Fd {
	int fd = -1;
	~Fd()
	{
		if (fd >= 0)
			::close(fd);
	}
};

std::string parentOf(const std::string &path)
{
	const size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

int writeAll(int fd, const uint8_t *data, size_t length)
{
	size_t done = 0;
	while (done < length) {
		const ssize_t n = ::write(fd, data + done, length - done);
		if (n < 0 && errno == EINTR)
			continue;
		/* No progress (a full disk) ends the write rather than loop. */
		if (n <= 0)
			return n < 0 ? errno : ENOSPC;
		done += size_t(n);
	}
	return 0;
}

} /* namespace */

DurableFile::Probe *DurableFile::setProbe(Probe *probe)
{
	return g_probe.exchange(probe);
}

int DurableFile::syncParent(const std::string &path)
{
	Fd dir{ ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
	if (dir.fd < 0)
		return errno;
	if (::fsync(dir.fd) != 0)
		return errno;
	tell(Step::DirectorySynced, parentOf(path));
	return 0;
}

int DurableFile::write(const std::string &path, const uint8_t *data, size_t length, Place place)
{
	if (path.empty() || (!data && length))
		return EINVAL;
	std::string temp = path + ".XXXXXX";
	Fd f{ ::mkostemp(&temp[0], O_CLOEXEC) };
	if (f.fd < 0)
		return errno;
	int err = ::fchmod(f.fd, 0600) == 0 ? 0 : errno;
	if (!err)
		err = writeAll(f.fd, data, length);
	if (!err && ::fsync(f.fd) != 0)
		err = errno;
	if (!err && ::close(f.fd) != 0)
		err = errno;
	f.fd = -1;
	if (!err)
		tell(Step::FileSynced, temp);
	if (!err) {
		const int placed = place == Place::Replace ? ::rename(temp.c_str(), path.c_str())
							   : ::link(temp.c_str(), path.c_str());
		if (placed != 0)
			err = errno;
	}
	/* After a rename the temporary name is gone already; after a link or a
	 * failure it must go. */
	if (err || place == Place::CreateOnly)
		::unlink(temp.c_str());
	if (err)
		return err;
	tell(Step::Placed, path);
	return syncParent(path);
}

int DurableFile::makeDirs(const std::string &path,
			  const std::function<void(const std::string &)> &created,
			  const char *separators)
{
	auto make = [&](const std::string &dir) -> int {
		struct stat st;
		if (::stat(dir.c_str(), &st) == 0)
			return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
		if (::mkdir(dir.c_str(), 0700) != 0)
			return errno == EEXIST ? 0 : errno;
		if (created)
			created(dir);
		/* The new entry in the parent must survive a crash too. */
		syncParent(dir);
		return 0;
	};
	for (size_t i = 1; i < path.size(); ++i) {
		if (!std::strchr(separators, path[i]) || std::strchr(separators, path[i - 1]))
			continue;
		if (int err = make(path.substr(0, i)))
			return err;
	}
	if (path.empty())
		return 0;
	return make(path);
}

int DurableFile::readAll(int fd, size_t maxBytes, std::vector<uint8_t> &out)
{
	struct stat st;
	if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		return ENOENT;
	if (uint64_t(st.st_size) > maxBytes)
		return EFBIG;
	std::vector<uint8_t> bytes(size_t(st.st_size), 0);
	size_t done = 0;
	while (done < bytes.size()) {
		const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
		if (n < 0 && errno == EINTR)
			continue;
		/* A file that shrank under us is damaged, not a reason to loop. */
		if (n <= 0)
			return EIO;
		done += size_t(n);
	}
	out.swap(bytes);
	return 0;
}

int DurableFile::readAll(const std::string &path, size_t maxBytes, std::vector<uint8_t> &out)
{
	Fd f{ ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) };
	if (f.fd < 0)
		return ENOENT;
	return readAll(f.fd, maxBytes, out);
}

} /* namespace cosapi */
