/* The small file-system layer under the host stores: a storage directory,
 * directory creation and removal, whole-file reads and writes, and sealed
 * (encrypted and authenticated) files.
 *
 * Files are written to a private temporary file (mode 0600), synced and
 * renamed into place, and the directory synced, so a reader never sees half
 * a file and a crash or a full disk keeps the old one; directories are made
 * 0700.
 *
 * Sealed form: a random IV (16 bytes), the SM4-CBC encryption (PKCS#7) of
 * the data, then an HMAC-SHA256 tag (32 bytes) over the length of the
 * associated data (u32, little-endian), the associated data, the IV and the
 * ciphertext. The tag is checked before anything is decrypted. */
#ifndef COSAPI_HOSTSTORE_LOCALSTORAGE_H
#define COSAPI_HOSTSTORE_LOCALSTORAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/HostStore/StoreFile.h"

class LocalStorage
{
public:
	/* Larger files are taken as damaged rather than read. */
	static constexpr size_t kMaxFileBytes = StoreFile::kMaxBytes;
	static constexpr size_t kIvBytes = 16;
	static constexpr size_t kTagBytes = 32;

	/* The keys of one sealed form: SM4 key (16 bytes), tag key (32). */
	struct SealKeys {
		const uint8_t *cipher;
		const uint8_t *tag;
	};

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
	/* Durable replacement of the whole file; FILE_NOT_FOUND when it cannot
	 * be made (no directory), DATA_WRITE_ERROR when the bytes cannot be
	 * made durable (the old file is kept). */
	static COSRet writeFile(const char *path, const unsigned char *data, size_t length);

	/* The same on an open store file: the whole file from its start (the
	 * size is always written back; a null buffer asks for it only), and a
	 * durable replacement of it. */
	static COSRet readFileData(StoreFile *stream, unsigned char *buffer, size_t *length);
	static COSRet writeFileData(StoreFile *stream, const unsigned char *data, size_t length);

	/* Sealed files under the installation's file keys. readEncFile gives
	 * the plaintext (a null buffer: its length only; a short buffer:
	 * BUFFER_TOO_SMALL, length unchanged); a file that is damaged or was
	 * changed is refused with CRYPTO_FAIL. */
	static COSRet readEncFile(StoreFile *stream, unsigned char *buffer, size_t *length);
	static COSRet writeEncFile(StoreFile *stream, const unsigned char *data, size_t length);

	/* Whole-file sealing under the file keys; source and target may be
	 * the same path. */
	static COSRet encryptFile(const char *source, const char *target);
	static COSRet decryptFile(const char *source, const char *target);

	/* The sealed form, and back (CRYPTO_FAIL for a short or changed one). */
	static COSRet seal(const SealKeys &keys, const uint8_t *ad, size_t adLength,
			   const uint8_t *data, size_t length, std::vector<uint8_t> &out);
	static COSRet open(const SealKeys &keys, const uint8_t *ad, size_t adLength,
			   const uint8_t *sealed, size_t length, std::vector<uint8_t> &out);
	/* Whole files under the installation's file keys. */
	static COSRet sealFile(const uint8_t *data, size_t length, std::vector<uint8_t> &out);
	static COSRet openFile(const uint8_t *sealed, size_t length, std::vector<uint8_t> &out);

private:
	std::string dir_;
};

#endif
