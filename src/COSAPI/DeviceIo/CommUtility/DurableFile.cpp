#include "COSAPI/DeviceIo/CommUtility/DurableFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"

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

std::string join(const std::string &dir, const std::string &name)
{
	return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

/* A directory that cannot be synced stays so; its log would say the same at
 * every write. */
void reportUnsynced(const std::string &dir, int err)
{
	static std::mutex lock;
	static std::set<std::pair<std::string, int>> *told = new std::set<std::pair<std::string, int>>();
	{
		std::lock_guard<std::mutex> guard(lock);
		if (!told->emplace(dir, err).second)
			return;
	}
	CommUtil_RecLog(nullptr, 2, __FILE__, __func__, __LINE__,
			"directory %s cannot be synced (%s): its latest changes may not survive a crash",
			dir.c_str(), std::strerror(err));
}

/* A private temporary file beside path, locked for as long as it has its
 * temporary name so that a sweep of crash leftovers passes it by. */
int makeTemp(const std::string &path, std::string &temp, Fd &file)
{
	for (int attempt = 0; attempt < 8; ++attempt) {
		temp = path + ".XXXXXX";
		Fd f{ ::mkostemp(&temp[0], O_CLOEXEC) };
		if (f.fd < 0)
			return errno;
		/* Where the file system has no locks the sweep cannot lock
		 * either, and so leaves every temporary file alone. */
		while (::flock(f.fd, LOCK_EX) != 0 && errno == EINTR) {
		}
		/* A sweep may have taken it between its creation and the lock. */
		struct stat st;
		if (::fstat(f.fd, &st) == 0 && st.st_nlink > 0) {
			std::swap(file.fd, f.fd);
			return 0;
		}
	}
	return EAGAIN;
}

/* Removes path when it is a regular file that no write holds. */
bool removeIfAbandoned(const std::string &path)
{
	struct stat named;
	if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
		return false;
	Fd f{ ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) };
	struct stat opened;
	if (f.fd < 0 || ::fstat(f.fd, &opened) != 0 || opened.st_ino != named.st_ino ||
	    opened.st_dev != named.st_dev)
		return false;
	/* A write in progress holds it. */
	if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0)
		return false;
	/* Still the name of the file just locked, not placed or replaced
	 * meanwhile. */
	struct stat again;
	if (::lstat(path.c_str(), &again) != 0 || again.st_ino != opened.st_ino ||
	    again.st_dev != opened.st_dev)
		return false;
	return ::unlink(path.c_str()) == 0;
}

/* "<record>.XXXXXX": six characters of mkostemp's alphabet after a record
 * name that isRecordName accepts. */
bool isLeftoverName(const std::string &name,
		    const std::function<bool(const std::string &)> &isRecordName)
{
	static const size_t kSuffix = 6;
	if (name.size() < kSuffix + 2 || name[name.size() - kSuffix - 1] != '.')
		return false;
	for (size_t i = name.size() - kSuffix; i < name.size(); ++i) {
		const char c = name[i];
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
			return false;
	}
	return isRecordName && isRecordName(name.substr(0, name.size() - kSuffix - 1));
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
	if (const int err = seam::syncApi().syncDirectory(dir.fd))
		return err;
	tell(Step::DirectorySynced, parentOf(path));
	return 0;
}

void DurableFile::settleParent(const std::string &path)
{
	if (const int err = syncParent(path))
		reportUnsynced(parentOf(path), err);
}

int DurableFile::write(const std::string &path, const uint8_t *data, size_t length, Place place)
{
	if (path.empty() || (!data && length))
		return EINVAL;
	std::string temp;
	Fd f;
	int err = makeTemp(path, temp, f);
	if (err)
		return err;
	/* The lock goes with the open file, so this keeps it after f is
	 * closed and until the temporary name is gone. */
	Fd locked{ ::fcntl(f.fd, F_DUPFD_CLOEXEC, 0) };
	if (locked.fd < 0)
		err = errno;
	if (!err && ::fchmod(f.fd, 0600) != 0)
		err = errno;
	if (!err)
		err = writeAll(f.fd, data, length);
	if (!err)
		err = seam::syncApi().syncFile(f.fd);
	if (::close(f.fd) != 0 && !err)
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
	/* The name holds the new file now: whatever the directory sync says,
	 * this write has happened. */
	settleParent(path);
	return 0;
}

size_t DurableFile::removeLeftovers(const std::string &dir,
				    const std::function<bool(const std::string &)> &isRecordName)
{
	std::vector<std::string> found;
	if (DIR *d = ::opendir(dir.c_str())) {
		while (struct dirent *e = ::readdir(d))
			if (isLeftoverName(e->d_name, isRecordName))
				found.push_back(e->d_name);
		::closedir(d);
	}
	size_t removed = 0;
	for (const std::string &name : found)
		removed += removeIfAbandoned(join(dir, name)) ? 1 : 0;
	if (removed)
		settleParent(join(dir, found.front()));
	return removed;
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
		settleParent(dir);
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
