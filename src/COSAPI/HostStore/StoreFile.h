/* One open file of a host store. Reads see the whole file from its start;
 * a write replaces the whole file durably (DurableFile: a private temporary
 * file, synced, renamed into place, the directory synced), after which the
 * handle reads the new file. The name need not exist until the first
 * write. */
#ifndef COSAPI_HOSTSTORE_STOREFILE_H
#define COSAPI_HOSTSTORE_STOREFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/COSRet.h"

class StoreFile
{
public:
	/* Larger files are taken as damaged rather than read. */
	static constexpr size_t kMaxBytes = 64u << 20;

	explicit StoreFile(const std::string &path);
	~StoreFile();
	StoreFile(const StoreFile &) = delete;
	StoreFile &operator=(const StoreFile &) = delete;

	const std::string &path() const { return path_; }

	/* FILE_NOT_FOUND when there is no file; IN_DATA_INVALID when it is
	 * too large or shrinks while read. */
	COSRet read(std::vector<uint8_t> &out);
	/* FILE_NOT_FOUND when no file can be made beside the name (no
	 * directory, or no right to write there); DATA_WRITE_ERROR when the
	 * bytes cannot be written or made durable (a full or failing disk, a
	 * file that cannot be synced): the old file is then kept. Once the new
	 * file is in place the replacement has succeeded. */
	COSRet replace(const uint8_t *data, size_t length);

private:
	void reopen();

	std::string path_;
	int fd_ = -1;
};

#endif
