#include "G3KeyStore.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "g3_base.h"

namespace {

constexpr char kMagic[4] = { 'K', 'V', 'A', 'K' };
constexpr uint8_t kFormatVersion = 1;
constexpr size_t kFileBytes = sizeof(kMagic) + 1 + sizeof(g3_algorithm_keys);

struct Store {
	std::mutex lock;
	g3_algorithm_keys keys;
	bool loaded = false;
};

Store &store()
{
	static Store s;
	return s;
}

void logFailure(const char *what, int err)
{
	output_log(6, "DUD-URAVERO", "ZediG3AlgorithmAPI", "g3_algorithm_keys_get", __LINE__, "%s: %s", what,
		   std::strerror(err));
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
	~Wiped() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

bool parse(const uint8_t *bytes, size_t size, g3_algorithm_keys &out)
{
	cosapi::ByteReader r(bytes, size);
	char magic[4];
	uint8_t version = 0;
	return r.bytes(magic, 4) && std::memcmp(magic, kMagic, 4) == 0 && r.u8(version) &&
	       version == kFormatVersion && r.bytes(out.decision, sizeof(out.decision)) &&
	       r.bytes(out.enroll, sizeof(out.enroll)) && r.bytes(out.verify, sizeof(out.verify)) && r.atEnd();
}

// 1 read, 0 missing, -1 unusable.
int readKeys(const std::string &path, g3_algorithm_keys &out)
{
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
	ssize_t n = read(f.fd, extra, sizeof(extra));
	std::memcpy(buf.bytes, extra, std::min(sizeof(buf.bytes), n > 0 ? size_t(n) : 0));
	OPENSSL_cleanse(extra, sizeof(extra));
	if (n != ssize_t(kFileBytes) || !parse(buf.bytes, kFileBytes, out)) {
		logFailure("key file damaged", EINVAL);
		return -1;
	}
	return 1;
}

bool makeParent(const std::string &path)
{
	const std::string dir = path.substr(0, path.rfind('/'));
	if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST)
		return true;
	logFailure("key directory", errno);
	return false;
}

// Writes fresh keys to a private temporary file and links it into place; if
// another process got there first its keys win and are read back.
int createKeys(const std::string &path, g3_algorithm_keys &out)
{
	if (!makeParent(path))
		return -1;
	Wiped buf;
	std::memcpy(buf.bytes, kMagic, 4);
	buf.bytes[4] = kFormatVersion;
	if (RAND_bytes(buf.bytes + 5, int(sizeof(g3_algorithm_keys))) != 1) {
		logFailure("random source", EIO);
		return -1;
	}
	std::string temp = path + ".XXXXXX";
	Fd f{ mkostemp(&temp[0], O_CLOEXEC) };
	if (f.fd < 0) {
		logFailure("key file create", errno);
		return -1;
	}
	bool ok = fchmod(f.fd, 0600) == 0 && write(f.fd, buf.bytes, kFileBytes) == ssize_t(kFileBytes) &&
		  fsync(f.fd) == 0;
	int err = errno;
	if (ok && link(temp.c_str(), path.c_str()) != 0) {
		err = errno;
		ok = false;
	}
	unlink(temp.c_str());
	if (!ok) {
		if (err == EEXIST)
			return readKeys(path, out);
		logFailure("key file write", err);
		return -1;
	}
	parse(buf.bytes, kFileBytes, out);
	return 1;
}

} // namespace

extern "C" const g3_algorithm_keys *g3_algorithm_keys_get(void)
{
	Store &s = store();
	std::lock_guard<std::mutex> guard(s.lock);
	if (s.loaded)
		return &s.keys;
	const std::string path = cosapi::seam::sysPath(G3_KEY_FILE);
	int got = readKeys(path, s.keys);
	if (got == 0)
		got = createKeys(path, s.keys);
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
	s.loaded = keys != nullptr;
	if (keys)
		s.keys = *keys;
}
