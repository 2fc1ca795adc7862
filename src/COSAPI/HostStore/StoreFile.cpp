/*
 * Keeps a read-only descriptor on a store path and replaces the file through DurableFile. The
 * descriptor is reopened after each replacement, because the file renamed into place is a new file
 * that the old descriptor would not see.
 */
#include "COSAPI/HostStore/StoreFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "COSAPI/DeviceIo/CommUtility/DurableFile.h"

using cosapi::DurableFile;

StoreFile::StoreFile(const std::string &path) : path_(path)
{
	reopen();
}

StoreFile::~StoreFile()
{
	if (fd_ >= 0)
		::close(fd_);
}

void StoreFile::reopen()
{
	if (fd_ >= 0)
		::close(fd_);
	fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

COSRet StoreFile::read(std::vector<uint8_t> &out)
{
	if (fd_ < 0)
		reopen();
	switch (DurableFile::readAll(fd_, kMaxBytes, out)) {
	case 0:
		return COS_OK;
	case ENOENT:
		return COS_FILE_NOT_FOUND;
	default:
		return COS_IN_DATA_INVALID;
	}
}

COSRet StoreFile::replace(const uint8_t *data, size_t length)
{
	if (!data && length)
		return COS_ARGUMENTBAD;
	// A zero-length write with a null pointer still hands DurableFile a valid address.
	static const uint8_t kNone = 0;
	const int err = DurableFile::write(path_, data ? data : &kNone, length);
	if (err == ENOENT || err == ENOTDIR || err == EACCES)
		return COS_FILE_NOT_FOUND;
	if (err)
		return COS_DATA_WRITE_ERROR;
	reopen();
	return COS_OK;
}
