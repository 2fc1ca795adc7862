#include "COSAPI/HostStore/LocalStorage.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "COSAPI/COSCommon.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/HostStore/StoreKeys.h"

namespace {

std::string executableDir()
{
	char buf[2048];
	ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	if (n <= 0)
		return std::string();
	std::string path(buf, size_t(n));
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct Fd {
	int fd = -1;
	~Fd()
	{
		if (fd >= 0)
			::close(fd);
	}
};

struct DirCloser {
	void operator()(DIR *d) const { closedir(d); }
};

} /* namespace */

LocalStorage::LocalStorage(const std::string &directory)
{
	if (!directory.empty() && directory[0] == '/')
		dir_ = directory;
	else
		dir_ = executableDir() + directory;
}

LocalStorage::~LocalStorage() = default;

COSRet LocalStorage::mkdirs(const char *path)
{
	if (!path)
		return COS_ARGUMENTBAD;
	std::string p(path);
	if (p.empty())
		return COS_OK;
	auto make = [](const std::string &dir) {
		struct stat st;
		if (stat(dir.c_str(), &st) == 0)
			return S_ISDIR(st.st_mode);
		return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
	};
	for (size_t i = 1; i < p.size(); ++i) {
		if ((p[i] == '/' || p[i] == '\\') && p[i - 1] != '/' && !make(p.substr(0, i)))
			return COS_FILE_NOT_FOUND;
	}
	return make(p) ? COS_OK : COS_FILE_NOT_FOUND;
}

COSRet LocalStorage::rmdirs(const char *path)
{
	if (!path)
		return COS_ARGUMENTBAD;
	std::unique_ptr<DIR, DirCloser> dir(opendir(path));
	if (!dir)
		return COS_FILE_NOT_FOUND;
	std::string base(path);
	if (base.empty() || base.back() != '/')
		base += '/';
	while (struct dirent *e = readdir(dir.get())) {
		if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
			continue;
		const std::string child = base + e->d_name;
		struct stat st;
		if (lstat(child.c_str(), &st) != 0)
			return COS_UNKOWN;
		if (S_ISREG(st.st_mode)) {
			if (unlink(child.c_str()) != 0)
				return COS_UNKOWN;
		} else if (S_ISDIR(st.st_mode)) {
			if (rmdirs((child + '/').c_str()) != COS_OK)
				return COS_UNKOWN;
		}
	}
	dir.reset();
	return ::rmdir(path) == 0 ? COS_OK : COS_UNKOWN;
}

COSRet LocalStorage::fileExists(const char *path)
{
	if (!path)
		return COS_ARGUMENTBAD;
	struct stat st;
	return stat(path, &st) == 0 ? COS_OK : COS_FILE_NOT_FOUND;
}

COSRet LocalStorage::removeFile(const char *path)
{
	if (!path)
		return COS_ARGUMENTBAD;
	if (unlink(path) == 0 || errno == ENOENT)
		return COS_OK;
	return COS_UNKOWN;
}

COSRet LocalStorage::readFile(const std::string &path, std::vector<uint8_t> &out)
{
	Fd f{ ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) };
	if (f.fd < 0)
		return COS_FILE_NOT_FOUND;
	struct stat st;
	if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
		return COS_FILE_NOT_FOUND;
	if (size_t(st.st_size) > kMaxFileBytes)
		return COS_IN_DATA_INVALID;
	out.assign(size_t(st.st_size), 0);
	size_t done = 0;
	while (done < out.size()) {
		ssize_t n = ::read(f.fd, out.data() + done, out.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		/* A file that shrank under us is damaged, not a reason to loop. */
		if (n <= 0)
			return COS_IN_DATA_INVALID;
		done += size_t(n);
	}
	return COS_OK;
}

COSRet LocalStorage::readFile(const char *path, unsigned char *buffer, size_t *length)
{
	if (!path || !length)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> bytes;
	COSRet ret = readFile(std::string(path), bytes);
	if (ret != COS_OK)
		return ret;
	const size_t capacity = *length;
	*length = bytes.size();
	if (!buffer)
		return COS_OK;
	if (capacity < bytes.size())
		return COS_BUFFER_TOO_SMALL;
	if (!bytes.empty())
		std::memcpy(buffer, bytes.data(), bytes.size());
	return COS_OK;
}

COSRet LocalStorage::writeFile(const char *path, const unsigned char *data, size_t length)
{
	if (!path || (!data && length))
		return COS_ARGUMENTBAD;
	std::string temp = std::string(path) + ".XXXXXX";
	Fd f{ mkostemp(&temp[0], O_CLOEXEC) };
	if (f.fd < 0)
		return COS_FILE_NOT_FOUND;
	bool ok = fchmod(f.fd, 0600) == 0;
	size_t done = 0;
	while (ok && done < length) {
		ssize_t n = ::write(f.fd, data + done, length - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			ok = false;
		else
			done += size_t(n);
	}
	ok = ok && fsync(f.fd) == 0;
	::close(f.fd);
	f.fd = -1;
	if (ok && rename(temp.c_str(), path) == 0)
		return COS_OK;
	unlink(temp.c_str());
	return COS_FILE_NOT_FOUND;
}

COSRet LocalStorage::seal(const uint8_t *key, const uint8_t *data, size_t length,
			  std::vector<uint8_t> &out)
{
	if (!key || !data || !length)
		return COS_ARGUMENTBAD;
	out.assign(kIvBytes + length + 16, 0);
	if (RAND_bytes(out.data(), int(kIvBytes)) != 1)
		return COS_CRYPTO_FAIL;
	size_t produced = out.size() - kIvBytes;
	CommUtilRet r = CommUtil_sm4_cbc(key, out.data(), data, length, out.data() + kIvBytes,
					 &produced, 1, 1);
	if (r != 0)
		return COSCommon_CommUtilRetConvert(r);
	out.resize(kIvBytes + produced);
	return COS_OK;
}

COSRet LocalStorage::open(const uint8_t *key, const uint8_t *sealed, size_t length,
			  std::vector<uint8_t> &out)
{
	if (!key || !sealed)
		return COS_ARGUMENTBAD;
	/* An IV and at least one whole block. */
	if (length < kIvBytes + 16 || (length - kIvBytes) % 16)
		return COS_CRYPTO_FAIL;
	out.assign(length - kIvBytes, 0);
	size_t produced = out.size();
	CommUtilRet r = CommUtil_sm4_cbc(key, sealed, sealed + kIvBytes, length - kIvBytes,
					 out.data(), &produced, 1, 0);
	if (r != 0) {
		OPENSSL_cleanse(out.data(), out.size());
		out.clear();
		return COSCommon_CommUtilRetConvert(r);
	}
	out.resize(produced);
	return COS_OK;
}

COSRet LocalStorage::encryptFile(const char *source, const char *target)
{
	if (!source || !target)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> plain;
	if (readFile(std::string(source), plain) != COS_OK)
		return COS_ARGUMENTBAD;
	StoreKeySet keys;
	if (!StoreKeys::get(keys))
		return COS_CRYPTO_FAIL;
	std::vector<uint8_t> sealed;
	COSRet ret = seal(keys.file, plain.data(), plain.size(), sealed);
	OPENSSL_cleanse(&keys, sizeof(keys));
	OPENSSL_cleanse(plain.data(), plain.size());
	if (ret != COS_OK)
		return ret;
	return writeFile(target, sealed.data(), sealed.size()) == COS_OK ? COS_OK : COS_ARGUMENTBAD;
}

COSRet LocalStorage::decryptFile(const char *source, const char *target)
{
	if (!source || !target)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> sealed;
	if (readFile(std::string(source), sealed) != COS_OK)
		return COS_ARGUMENTBAD;
	StoreKeySet keys;
	if (!StoreKeys::get(keys))
		return COS_CRYPTO_FAIL;
	std::vector<uint8_t> plain;
	COSRet ret = open(keys.file, sealed.data(), sealed.size(), plain);
	OPENSSL_cleanse(&keys, sizeof(keys));
	if (ret != COS_OK)
		return ret;
	ret = writeFile(target, plain.data(), plain.size()) == COS_OK ? COS_OK : COS_ARGUMENTBAD;
	OPENSSL_cleanse(plain.data(), plain.size());
	return ret;
}
