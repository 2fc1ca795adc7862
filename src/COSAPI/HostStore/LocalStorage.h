/* The small file-system layer under the host stores: a storage directory,
 * directory creation and removal, whole-file reads and writes, and
 * whole-file SM4-CBC encryption.
 *
 * Files are written to a private temporary file (mode 0600) and renamed into
 * place, so a reader never sees half a file; directories are made 0700.
 * Encrypted files carry a random IV of their own in front of the ciphertext
 * (sealed form: IV, then SM4-CBC with PKCS#7 padding). */
#ifndef COSAPI_HOSTSTORE_LOCALSTORAGE_H
#define COSAPI_HOSTSTORE_LOCALSTORAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/COSRet.h"

class LocalStorage
{
public:
	/* Larger files are taken as damaged rather than read. */
	static constexpr size_t kMaxFileBytes = 64u << 20;
	static constexpr size_t kIvBytes = 16;

	/* An absolute name is kept; any other is taken relative to the
	 * directory of the running executable. */
	explicit LocalStorage(const std::string &directory);
	virtual ~LocalStorage();

	const std::string &getDirPath() const { return dir_; }

	static COSRet mkdirs(const char *path);
	/* Empties and removes a directory (path ends with '/'). */
	static COSRet rmdirs(const char *path);
	/* OK when the file exists, FILE_NOT_FOUND when it does not. */
	static COSRet fileExists(const char *path);
	/* OK when removed or already gone. */
	static COSRet removeFile(const char *path);
	/* The size is always written back; a null buffer asks for it only. */
	static COSRet readFile(const char *path, unsigned char *buffer, size_t *length);
	static COSRet readFile(const std::string &path, std::vector<uint8_t> &out);
	static COSRet writeFile(const char *path, const unsigned char *data, size_t length);

	/* Whole-file encryption under the file key; source and target may be
	 * the same path. */
	static COSRet encryptFile(const char *source, const char *target);
	static COSRet decryptFile(const char *source, const char *target);

	/* IV then ciphertext, and back; key is 16 bytes. */
	static COSRet seal(const uint8_t *key, const uint8_t *data, size_t length,
			   std::vector<uint8_t> &out);
	static COSRet open(const uint8_t *key, const uint8_t *sealed, size_t length,
			   std::vector<uint8_t> &out);

private:
	std::string dir_;
};

#endif
