/*
 * Keeps one process-wide copy of the algorithm keys behind a mutex, loaded on first use from a
 * 93-byte file: four magic bytes, a version byte, then the 88 key bytes. g3_algorithm_keys_get
 * reads that file. When the file is missing it draws fresh random keys and writes them
 * create-only, unless sealedData finds a file the existing keys would have sealed; then it refuses
 * and logs the refusal once. g3_algorithm_keys_set replaces or forgets the keys in memory, and
 * g3_algorithm_keys_guard_dir adds directories to that check. Buffers holding key bytes are wiped
 * when they leave scope.
 */
#include "G3KeyStore.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/DurableFile.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "g3_base.h"

namespace {

constexpr char kMagic[4] = { 'K', 'V', 'A', 'K' };
constexpr uint8_t kFormatVersion = 1;
// 4 + 1 + 88 = 93 bytes; parse and readKeys accept exactly this length.
constexpr size_t kFileBytes = sizeof(kMagic) + 1 + sizeof(g3_algorithm_keys);

// State shared by the three entry points, each access made under lock. loaded means keys holds
// usable keys; refusalLogged limits the missing-file refusal to one log entry.
struct Store {
	std::mutex lock;
	g3_algorithm_keys keys;
	bool loaded = false;
	bool refusalLogged = false;
	std::set<std::string> guarded;
};

Store &store()
{
	// A function-local static, so construction is thread-safe and happens on first use.
	static Store s;
	return s;
}

// Key trouble goes to the system log too: it decides whether any stored
// template can be read.
void logFailure(const char *what, int err)
{
	output_log(6, "DUD-URAVERO", "ZediG3AlgorithmAPI", "g3_algorithm_keys_get", __LINE__, "%s: %s", what,
		   std::strerror(err));
	CommUtil_RecLog(nullptr, 1, __FILE__, __func__, __LINE__, "algorithm keys: %s: %s", what,
			std::strerror(err));
}

struct DirCloser {
	void operator()(DIR *d) const { closedir(d); }
};

bool isRegularFile(const std::string &path)
{
	struct stat st;
	// lstat does not follow links, so a symbolic link never counts as a regular file.
	return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first regular file directly in dir (depth 0) or in its immediate
// subdirectories (depth 1); empty when there is none.
std::string firstFileIn(const std::string &dir, int depth)
{
	std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
	if (!d)
		return std::string();
	while (struct dirent *e = readdir(d.get())) {
		if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
			continue;
		const std::string child = dir + (dir.empty() || dir.back() != '/' ? "/" : "") + e->d_name;
		// At depth 1, files lying directly in dir are skipped and only subdirectories are
		// searched, which keeps the key file itself from counting as sealed data.
		if (depth == 0 && isRegularFile(child))
			return child;
		struct stat st;
		// Symbolic links to directories are not followed either.
		if (depth > 0 && lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
			std::string found = firstFileIn(child, depth - 1);
			if (!found.empty())
				return found;
		}
	}
	return std::string();
}

// A file sealed under this installation's keys, if any exists: decision
// data in the subdirectories of the key file's directory, and the files
// of the guarded directories.
std::string sealedData(const std::string &keyPath, const std::set<std::string> &guarded)
{
	// The directory part of keyPath, searched one level down.
	std::string found = firstFileIn(keyPath.substr(0, keyPath.rfind('/')), 1);
	for (auto it = guarded.begin(); found.empty() && it != guarded.end(); ++it)
		found = firstFileIn(*it, 0);
	return found;
}

struct Fd {
	int fd;
	~Fd()
	{
		if (fd >= 0)
			close(fd);
	}
};

struct Wiped {
	uint8_t bytes[kFileBytes];
	// OPENSSL_cleanse is used so the wipe of key bytes is not removed as a dead store.
	~Wiped() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

bool parse(const uint8_t *bytes, size_t size, g3_algorithm_keys &out)
{
	cosapi::ByteReader r(bytes, size);
	char magic[4];
	uint8_t version = 0;
	// Rejects a wrong magic or version, a short buffer, and any bytes left over after the keys.
	return r.bytes(magic, 4) && std::memcmp(magic, kMagic, 4) == 0 && r.u8(version) &&
	       version == kFormatVersion && r.bytes(out.decision, sizeof(out.decision)) &&
	       r.bytes(out.enroll, sizeof(out.enroll)) && r.bytes(out.verify, sizeof(out.verify)) && r.atEnd();
}

// 1 read, 0 missing, -1 unusable.
int readKeys(const std::string &path, g3_algorithm_keys &out)
{
	// With O_NOFOLLOW a symbolic link at the path fails to open, which is reported as unusable
	// rather than missing.
	Fd f{ open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) };
	if (f.fd < 0) {
		if (errno == ENOENT)
			return 0;
		logFailure("key file unreadable", errno);
		return -1;
	}
	struct stat st;
	if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		logFailure("key file is no regular file", EINVAL);
		return -1;
	}
	// Keep it private even if someone widened its mode.
	if ((st.st_mode & 077) && fchmod(f.fd, 0600) != 0) {
		logFailure("key file mode", errno);
		return -1;
	}
	Wiped buf;
	// One byte more than the format, to notice a longer file.
	uint8_t extra[kFileBytes + 1];
	// A single read; a short read is treated like a damaged file.
	ssize_t n = read(f.fd, extra, sizeof(extra));
	std::memcpy(buf.bytes, extra, std::min(sizeof(buf.bytes), n > 0 ? size_t(n) : 0));
	// The oversized read buffer held key bytes too, so it is wiped as well.
	OPENSSL_cleanse(extra, sizeof(extra));
	// Exactly 93 bytes are required; reading 94 means the file is longer.
	if (n != ssize_t(kFileBytes) || !parse(buf.bytes, kFileBytes, out)) {
		logFailure("key file damaged", EINVAL);
		return -1;
	}
	return 1;
}

bool makeParent(const std::string &path)
{
	const std::string dir = path.substr(0, path.rfind('/'));
	// Creates only the last path component, with mode 0700; an existing entry of that name is
	// accepted.
	if (mkdir(dir.c_str(), 0700) == 0) {
		cosapi::DurableFile::syncParent(dir);
		return true;
	}
	if (errno == EEXIST)
		return true;
	logFailure("key directory", errno);
	return false;
}

// Writes fresh keys durably under the name, which must not exist yet; if
// another process got there first its keys win and are read back.
int createKeys(const std::string &path, g3_algorithm_keys &out)
{
	if (!makeParent(path))
		return -1;
	Wiped buf;
	std::memcpy(buf.bytes, kMagic, 4);
	buf.bytes[4] = kFormatVersion;
	// Only the key bytes after the magic and version are random.
	if (RAND_bytes(buf.bytes + 5, int(sizeof(g3_algorithm_keys))) != 1) {
		logFailure("random source", EIO);
		return -1;
	}
	const int err = cosapi::DurableFile::write(path, buf.bytes, kFileBytes,
						   cosapi::DurableFile::Place::CreateOnly);
	// EEXIST means another writer created the file first; its keys are read back in place of
	// these.
	if (err == EEXIST)
		return readKeys(path, out);
	if (err) {
		logFailure("key file write", err);
		return -1;
	}
	// buf was built here in the expected format, so parse fills out from it.
	parse(buf.bytes, kFileBytes, out);
	return 1;
}

} // namespace

extern "C" const g3_algorithm_keys *g3_algorithm_keys_get(void)
{
	Store &s = store();
	std::lock_guard<std::mutex> guard(s.lock);
	// Later calls return the same storage without touching the file.
	if (s.loaded)
		return &s.keys;
	const std::string path = cosapi::seam::sysPath(G3_KEY_FILE);
	int got = readKeys(path, s.keys);
	// When the file is missing, new keys are drawn only if no sealed data is found.
	if (got == 0) {
		const std::string sealed = sealedData(path, s.guarded);
		if (!sealed.empty()) {
			if (!s.refusalLogged)
				CommUtil_RecLog(nullptr, 1, __FILE__, __func__, __LINE__,
						"algorithm keys: %s is missing but %s is sealed under it; "
						"not drawing new keys (restore the key file, or remove "
						"the sealed data to start afresh)",
						path.c_str(), sealed.c_str());
			s.refusalLogged = true;
			got = -1;
		} else {
			got = createKeys(path, s.keys);
		}
	}
	// Failure wipes any partly read keys and leaves loaded false, so the next call tries the file
	// again.
	if (got != 1) {
		OPENSSL_cleanse(&s.keys, sizeof(s.keys));
		return nullptr;
	}
	s.loaded = true;
	return &s.keys;
}

extern "C" void g3_algorithm_keys_set(const g3_algorithm_keys *keys)
{
	Store &s = store();
	std::lock_guard<std::mutex> guard(s.lock);
	OPENSSL_cleanse(&s.keys, sizeof(s.keys));
	// Null clears loaded, so the next g3_algorithm_keys_get reads the file; refusalLogged is reset
	// so a later refusal is logged again.
	s.loaded = keys != nullptr;
	s.refusalLogged = false;
	if (keys)
		s.keys = *keys;
}

extern "C" void g3_algorithm_keys_guard_dir(const char *directory)
{
	if (!directory || !*directory)
		return;
	Store &s = store();
	std::lock_guard<std::mutex> guard(s.lock);
	// Duplicate names collapse in the set; a directory added after the keys were loaded matters
	// only for a later missing-file check.
	s.guarded.insert(directory);
}
