/*
 * Implements the storage directory, the plain file operations and the sealed form. Plain reads and
 * writes go through StoreFile. seal encrypts under a fresh IV and appends a tag from tagOf; open
 * checks the length, then the tag, and only then decrypts. sealFile and openFile fetch the
 * installation's file keys into a FileKeys holder that wipes them on exit, and the encrypted read,
 * write, encrypt and decrypt helpers build on those two. The sealed-file helpers wipe their
 * plaintext buffers after use.
 */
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
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/DurableFile.h"
#include "COSAPI/HostStore/StoreKeys.h"

namespace {

// Gives the running executable's directory with a trailing '/', read from the /proc/self/exe link,
// or empty when the link cannot be read. readlink does not NUL-terminate, so only the n bytes it
// reports are used.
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

struct DirCloser {
	void operator()(DIR *d) const { closedir(d); }
};

} /* namespace */

// Subclasses append file names straight onto dir_, so a directory passed here is expected to end
// in '/'. For example, "store/" beside an executable in /opt/app gives "/opt/app/store/". If the
// executable's directory cannot be read, the name stays relative.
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
	// Both '/' and '\\' count as separators, and any nonzero result of makeDirs is reported as
	// FILE_NOT_FOUND.
	return cosapi::DurableFile::makeDirs(path, nullptr, "/\\") == 0 ? COS_OK : COS_FILE_NOT_FOUND;
}

COSRet LocalStorage::rmdirs(const char *path)
{
	if (!path)
		return COS_ARGUMENTBAD;
	// DirCloser closes the handle on every early return.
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
		// lstat is used instead of stat, so a symbolic link is never followed into its target.
		// Entries that are neither regular files nor directories stay in place, and the final
		// rmdir then returns UNKOWN.
		if (lstat(child.c_str(), &st) != 0)
			return COS_UNKOWN;
		if (S_ISREG(st.st_mode)) {
			if (unlink(child.c_str()) != 0)
				return COS_UNKOWN;
		} else if (S_ISDIR(st.st_mode)) {
			// The child is passed with a trailing '/', and the recursion goes as deep as the tree.
			if (rmdirs((child + '/').c_str()) != COS_OK)
				return COS_UNKOWN;
		}
	}
	// The handle is closed before the directory itself is removed.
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
	// errno is read only when unlink failed. A missing file counts as removed, and any other
	// failure returns UNKOWN.
	if (unlink(path) == 0 || errno == ENOENT)
		return COS_OK;
	return COS_UNKOWN;
}

COSRet LocalStorage::readFile(const std::string &path, std::vector<uint8_t> &out)
{
	return StoreFile(path).read(out);
}

COSRet LocalStorage::readFile(const char *path, unsigned char *buffer, size_t *length)
{
	if (!path || !length)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> bytes;
	COSRet ret = readFile(std::string(path), bytes);
	if (ret != COS_OK)
		return ret;
	// The capacity is taken before *length is overwritten. With capacity 10 and a 12-byte file,
	// the caller gets *length 12 and BUFFER_TOO_SMALL, and can retry with that size.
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
	// A null data pointer is allowed only with length 0, which writes an empty file.
	if (!path || (!data && length))
		return COS_ARGUMENTBAD;
	return StoreFile(path).replace(data, length);
}

COSRet LocalStorage::readFileData(StoreFile *stream, unsigned char *buffer, size_t *length)
{
	// Uses the same size protocol as readFile, but reads the whole file through an already open
	// StoreFile.
	if (!stream || !length)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> bytes;
	COSRet ret = stream->read(bytes);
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

COSRet LocalStorage::writeFileData(StoreFile *stream, const unsigned char *data, size_t length)
{
	if (!stream || (!data && length))
		return COS_ARGUMENTBAD;
	return stream->replace(data, length);
}

COSRet LocalStorage::readEncFile(StoreFile *stream, unsigned char *buffer, size_t *length)
{
	if (!stream || !length)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> sealed, plain;
	COSRet ret = stream->read(sealed);
	// Decryption runs only when the read succeeded. Either failure returns before the caller's
	// buffer or length is touched.
	if (ret == COS_OK)
		ret = openFile(sealed.data(), sealed.size(), plain);
	if (ret != COS_OK)
		return ret;
	// Unlike readFile, *length is written back only on success. A null buffer gets the plaintext
	// length.
	if (buffer && *length < plain.size())
		ret = COS_BUFFER_TOO_SMALL;
	else if (buffer)
		std::memcpy(buffer, plain.data(), plain.size());
	if (ret == COS_OK)
		*length = plain.size();
	// The plaintext copy is wiped on every path that reaches here, including BUFFER_TOO_SMALL.
	OPENSSL_cleanse(plain.data(), plain.size());
	return ret;
}

COSRet LocalStorage::writeEncFile(StoreFile *stream, const unsigned char *data, size_t length)
{
	// Empty data is refused here, though writeFile accepts it, because seal needs at least one
	// byte.
	if (!stream || !data || !length)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> sealed;
	COSRet ret = sealFile(data, length, sealed);
	if (ret != COS_OK)
		return ret;
	return stream->replace(sealed.data(), sealed.size());
}

namespace {

/* The tag over the associated data, the IV and the ciphertext. */
bool tagOf(const uint8_t *tagKey, const uint8_t *ad, size_t adLength, const uint8_t *ivAndCipher,
	   size_t length, uint8_t (&tag)[LocalStorage::kTagBytes])
{
	// The associated data's length is prefixed as four little-endian bytes, so longer associated
	// data cannot be encoded. The prefix fixes where the associated data ends and the IV begins,
	// so moving bytes between the two changes the tag.
	if (adLength > UINT32_MAX)
		return false;
	std::vector<uint8_t> input(4 + adLength + length);
	cosapi::ByteWriter w(input.data(), input.size());
	if (!w.le32(uint32_t(adLength)) || !w.bytes(ad, adLength) || !w.bytes(ivAndCipher, length))
		return false;
	size_t produced = sizeof(tag);
	// This is HMAC-SHA256 keyed with the first 32 bytes of tagKey. Success also requires exactly
	// 32 bytes of output.
	return CommUtil_hmac_sha256(tagKey, LocalStorage::kTagBytes, input.data(), input.size(), tag,
				    &produced) == 0 &&
	       produced == sizeof(tag);
}

} /* namespace */

COSRet LocalStorage::seal(const SealKeys &keys, const uint8_t *ad, size_t adLength,
			  const uint8_t *data, size_t length, std::vector<uint8_t> &out)
{
	if (!keys.cipher || !keys.tag || !data || !length || (!ad && adLength))
		return COS_ARGUMENTBAD;
	// PKCS#7 padding adds 1 to 16 bytes, so the ciphertext never exceeds length + 16; for example,
	// 20 bytes become 32 and 32 bytes become 48. The buffer reserves that room plus the IV and the
	// tag.
	std::vector<uint8_t> sealed(kIvBytes + length + 16 + kTagBytes, 0);
	// The IV is drawn into the front of the buffer, and the cipher call reads it from there.
	if (RAND_bytes(sealed.data(), int(kIvBytes)) != 1)
		return COS_CRYPTO_FAIL;
	// produced goes in as the room available and comes back as the ciphertext length actually
	// written.
	size_t produced = length + 16;
	CommUtilRet r = CommUtil_sm4_cbc(keys.cipher, sealed.data(), data, length,
					 sealed.data() + kIvBytes, &produced, 1, 1);
	if (r != 0)
		return COSCommon_CommUtilRetConvert(r);
	uint8_t tag[kTagBytes];
	// The tag covers the IV and ciphertext as they lie in the buffer, before the unused padding
	// room is trimmed.
	if (!tagOf(keys.tag, ad, adLength, sealed.data(), kIvBytes + produced, tag))
		return COS_CRYPTO_FAIL;
	sealed.resize(kIvBytes + produced);
	sealed.insert(sealed.end(), tag, tag + kTagBytes);
	// out is replaced only on success, so every failure leaves it unchanged.
	out.swap(sealed);
	return COS_OK;
}

COSRet LocalStorage::open(const SealKeys &keys, const uint8_t *ad, size_t adLength,
			  const uint8_t *sealed, size_t length, std::vector<uint8_t> &out)
{
	if (!keys.cipher || !keys.tag || (!sealed && length) || (!ad && adLength))
		return COS_ARGUMENTBAD;
	cosapi::ByteReader r(sealed, length);
	const uint8_t *iv = nullptr, *cipher = nullptr, *stored = nullptr;
	/* An IV, at least one whole block, and the tag. */
	if (length < kIvBytes + 16 + kTagBytes || (length - kIvBytes - kTagBytes) % 16)
		return COS_CRYPTO_FAIL;
	// After the 64-byte minimum, an 80-byte input leaves 32 ciphertext bytes and passes. A 70-byte
	// input leaves 22, which is not whole blocks, and is refused.
	const size_t cipherLength = length - kIvBytes - kTagBytes;
	// The three views must use up the input exactly. They only point into sealed and copy nothing.
	if (!r.view(kIvBytes, iv) || !r.view(cipherLength, cipher) || !r.view(kTagBytes, stored) ||
	    !r.atEnd())
		return COS_CRYPTO_FAIL;
	uint8_t tag[kTagBytes];
	// The tag is recomputed and compared with CRYPTO_memcmp, whose timing does not depend on where
	// the bytes differ. Nothing is decrypted unless the tags match.
	if (!tagOf(keys.tag, ad, adLength, iv, kIvBytes + cipherLength, tag) ||
	    CRYPTO_memcmp(tag, stored, kTagBytes) != 0)
		return COS_CRYPTO_FAIL;
	std::vector<uint8_t> plain(cipherLength, 0);
	size_t produced = plain.size();
	CommUtilRet c = CommUtil_sm4_cbc(keys.cipher, iv, cipher, cipherLength, plain.data(),
					 &produced, 1, 0);
	if (c != 0) {
		// Any partly decrypted bytes are wiped before the error is returned.
		OPENSSL_cleanse(plain.data(), plain.size());
		return COSCommon_CommUtilRetConvert(c);
	}
	// The buffer shrinks to the length left once the padding is removed.
	plain.resize(produced);
	out.swap(plain);
	return COS_OK;
}

namespace {

/* The installation's file keys, wiped when done. */
struct FileKeys {
	StoreKeySet set{};
	// StoreKeys::get runs as the holder is built, and ok records whether it filled the set.
	// Callers check ok before using keys().
	bool ok = StoreKeys::get(set);
	// The whole key set is wiped when the holder leaves scope, on every return path of its caller.
	~FileKeys() { OPENSSL_cleanse(&set, sizeof(set)); }
	LocalStorage::SealKeys keys() const { return { set.file, set.fileTag }; }
};

} /* namespace */

COSRet LocalStorage::sealFile(const uint8_t *data, size_t length, std::vector<uint8_t> &out)
{
	FileKeys k;
	if (!k.ok)
		return COS_CRYPTO_FAIL;
	// Whole files carry no associated data, so only the IV and the ciphertext are tagged.
	return seal(k.keys(), nullptr, 0, data, length, out);
}

COSRet LocalStorage::openFile(const uint8_t *sealed, size_t length, std::vector<uint8_t> &out)
{
	FileKeys k;
	if (!k.ok)
		return COS_CRYPTO_FAIL;
	return open(k.keys(), nullptr, 0, sealed, length, out);
}

COSRet LocalStorage::encryptFile(const char *source, const char *target)
{
	if (!source || !target)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> plain;
	// Any read failure, including a missing source, is reported as ARGUMENTBAD.
	if (readFile(std::string(source), plain) != COS_OK)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> sealed;
	// The whole source is in memory before the target is replaced, so both may name the same path.
	COSRet ret = sealFile(plain.data(), plain.size(), sealed);
	// The plaintext copy is wiped whether sealing succeeded or not.
	OPENSSL_cleanse(plain.data(), plain.size());
	if (ret != COS_OK)
		return ret;
	// Any write failure is reported as ARGUMENTBAD instead of writeFile's own code.
	return writeFile(target, sealed.data(), sealed.size()) == COS_OK ? COS_OK : COS_ARGUMENTBAD;
}

COSRet LocalStorage::decryptFile(const char *source, const char *target)
{
	if (!source || !target)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> sealed;
	if (readFile(std::string(source), sealed) != COS_OK)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> plain;
	// A damaged or altered source fails here with the open error, and nothing is written.
	COSRet ret = openFile(sealed.data(), sealed.size(), plain);
	if (ret != COS_OK)
		return ret;
	ret = writeFile(target, plain.data(), plain.size()) == COS_OK ? COS_OK : COS_ARGUMENTBAD;
	// The plaintext is wiped only after the write, which still needs it. The target file itself
	// holds plaintext.
	OPENSSL_cleanse(plain.data(), plain.size());
	return ret;
}
