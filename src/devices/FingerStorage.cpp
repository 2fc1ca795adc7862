/*
 * Keeps each enrolled finger as one fixed-size file under a per-caller storage directory, named by
 * its decimal index, and reconciles those files with the module's own finger list. encode and
 * decode fix the byte layout. write_file and storeFinger write through DurableFile, so a record is
 * either whole or absent, and listIndexes alone decides which directory entries count as records.
 * Writers may race: storeFinger creates records only under unused names and reorderFinger renames
 * only onto unused names, listing the directory again when another writer wins. reconcile reads
 * the stored records, pairs them with module records through isSameRecord, deletes those the
 * filter accepts but the module lacks, and reports the matches.
 */
#include "devices/FingerStorage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/DurableFile.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/deviceConfig/ConfigLog.h"

const char FingerStorage::kBaseDir[] = "/etc/korvenith/tq38wn/storage/";

namespace {

// Lets unique_ptr close a directory stream on every return path of rmdir and listIndexes.
struct DirCloser {
	void operator()(DIR *dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

/* Record file names are decimal indexes as "%zd" prints them: records are
 * reached by that name, so "007" beside "7" is some other file, never a
 * second name of record 7. Absurdly long ones are not ours either. */
bool parseIndex(const char *name, size_t &index)
{
	// Example: "7" gives 7 and "0" is the one name that may start with zero; "07", "", "7a" and
	// any name of 19 or more characters are refused. With at most 18 digits the value stays below
	// 10^18.
	size_t len = std::strlen(name);
	if (len == 0 || len > 18 || (len > 1 && name[0] == '0'))
		return false;
	size_t value = 0;
	for (size_t i = 0; i < len; ++i) {
		if (name[i] < '0' || name[i] > '9')
			return false;
		value = value * 10 + static_cast<size_t>(name[i] - '0');
	}
	index = value;
	return true;
}

std::string recordPath(const std::string &dir, size_t index)
{
	return dir + "/" + std::to_string(index);
}

/* Renames and removals only last once their directory is synced; they have
 * happened either way, so a failed sync is logged, not returned. */
void syncStore(const std::string &dir)
{
	// The path only names the directory: settleParent is given a file inside it, and record 0 need
	// not exist.
	cosapi::DurableFile::settleParent(recordPath(dir, 0));
}

bool isRecordName(const std::string &name)
{
	size_t index = 0;
	return parseIndex(name.c_str(), index);
}

/* A crash between a record's temporary file and its rename leaves the
 * temporary file; it would outlive the finger it holds. */
void removeLeftovers(const std::string &dir)
{
	cosapi::DurableFile::removeLeftovers(dir, isRecordName);
}

/* Gives a record a name that must not exist yet: EEXIST when another
 * writer has taken it meanwhile. */
int moveNoReplace(const std::string &from, const std::string &to)
{
	// RENAME_NOREPLACE makes the rename fail with EEXIST rather than overwrite an existing target.
	if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
		return 0;
	// EINVAL or ENOSYS mean the flag is not supported here; any other error, EEXIST included, is
	// returned as is.
	if (errno != EINVAL && errno != ENOSYS)
		return errno;
	/* A file system without the flag: a link fails on a taken name too. */
	if (::link(from.c_str(), to.c_str()) != 0)
		return errno;
	// Once link succeeds the record already has its new name; a failed unlink returns errno with
	// the old name still present as well.
	return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

/* Listings of one reorder: another writer taking a name makes the next. */
constexpr size_t kMaxReorderListings = 16;

COSRet writeResult(int err)
{
	// ENOENT, ENOTDIR and EACCES mean the directory cannot be reached and become FILE_NOT_FOUND;
	// any other nonzero errno is a write error, zero is success.
	if (err == ENOENT || err == ENOTDIR || err == EACCES)
		return COS_FILE_NOT_FOUND;
	return err ? COS_DATA_WRITE_ERROR : COS_OK;
}

} /* namespace */

std::string FingerStorage::dirPath(const char *dir)
{
	// A null dir counts as the empty name and yields the base directory itself, which is what
	// deleteAllFingers removes.
	return cosapi::seam::sysPath(kBaseDir) + (dir ? dir : "");
}

COSRet FingerStorage::findFreeIndex(size_t start, const size_t *indexes, size_t count,
				    size_t *index)
{
	// A null list with count 0 is allowed and yields start.
	if (!index || (!indexes && count))
		return COS_ARGUMENTBAD;
	// Walks the ascending list, skips entries below start, and stops at the first gap. Example:
	// start 2, indexes {0,2,3,5}: 0 is skipped, 2 and 3 match, 5 differs from 4, so the result is
	// 4.
	size_t counter = start;
	for (size_t i = 0; i < count; ++i) {
		if (indexes[i] < start)
			continue;
		if (indexes[i] != counter)
			break;
		++counter;
	}
	*index = counter;
	return COS_OK;
}

COSRet FingerStorage::findFreeIndex(size_t start, const _COSAPI_FPRecord *records, size_t count,
				    size_t *index)
{
	if (!index || (!records && count))
		return COS_ARGUMENTBAD;
	// The record indexes are copied so the size_t overload does the search; the records must
	// already be ascending by index.
	std::vector<size_t> indexes(count);
	for (size_t i = 0; i < count; ++i)
		indexes[i] = static_cast<size_t>(records[i].index);
	return findFreeIndex(start, indexes.data(), count, index);
}

COSRet FingerStorage::fpRecord2StoreData(const _COSAPI_DevInfo *info, const char *name,
					 const _COSAPI_FPRecord *record, _kv_store_data *out)
{
	if (!info || !name || !record || !out)
		return COS_ARGUMENTBAD;
	/* The name field keeps its terminating zero. */
	if (std::strlen(name) >= KV_STORE_NAME_SIZE)
		return COS_DATA_LEN_ERROR;
	// Starts from the zero-initialised defaults, so name and data bytes past what is copied stay
	// zero; encode writes whole fields, and these zeros are what let deleteFingers compare records
	// byte for byte.
	_kv_store_data data;
	data.featureWord = info->featureWord;
	std::memcpy(data.serial, info->pbSerialNumber, KV_STORE_SERIAL_SIZE);
	std::memcpy(data.name, name, std::strlen(name));
	if (record->kind == COSAPI_FPDATA_INDEX) {
		// A slot record keeps the module index as 4 big-endian bytes, cut to 32 bits; isSameRecord
		// reads it back the same way.
		uint32_t slot = static_cast<uint32_t>(record->index);
		data.kind = 1;
		data.length = 4;
		cosapi::ByteWriter(data.data, 4).be32(slot);
	} else if (record->kind == COSAPI_FPDATA_DATA) {
		// A template record needs between 1 and KV_STORE_DATA_SIZE bytes of data.
		if (record->length == 0 || !record->data)
			return COS_DATA_LEN_ERROR;
		if (record->length > KV_STORE_DATA_SIZE)
			return COS_DATA_LEN_ERROR;
		data.kind = 2;
		data.length = static_cast<uint32_t>(record->length);
		std::memcpy(data.data, record->data, data.length);
	} else {
		// Any other kind is refused before *out is touched; out is only written on success.
		return COS_NOT_SUPPORTED;
	}
	*out = data;
	return COS_OK;
}

void FingerStorage::encode(const _kv_store_data &data, std::vector<uint8_t> &bytes)
{
	// The buffer is zero-filled to exactly KV_STORE_RECORD_SIZE and the fields follow in the
	// header's order, the first four bytes reserved as zero. Integers here are little-endian,
	// unlike the big-endian slot inside data.
	bytes.assign(KV_STORE_RECORD_SIZE, 0);
	cosapi::ByteWriter writer(bytes.data(), bytes.size());
	writer.le32(0);
	writer.le32(data.featureWord);
	writer.bytes(data.serial, KV_STORE_SERIAL_SIZE);
	writer.bytes(data.name, KV_STORE_NAME_SIZE);
	writer.u8(data.kind);
	writer.le32(data.length);
	// All KV_STORE_DATA_SIZE data bytes are written whatever length says, so every record file has
	// the same size.
	writer.bytes(data.data, KV_STORE_DATA_SIZE);
}

COSRet FingerStorage::decode(const uint8_t *bytes, size_t size, _kv_store_data &out)
{
	cosapi::ByteReader reader(bytes, size);
	_kv_store_data data;
	// The reserved word is read and dropped.
	uint32_t reserved = 0;
	if (!reader.le32(reserved) || !reader.le32(data.featureWord) ||
	    !reader.bytes(data.serial, KV_STORE_SERIAL_SIZE) ||
	    !reader.bytes(data.name, KV_STORE_NAME_SIZE) || !reader.u8(data.kind) ||
	    !reader.le32(data.length) || !reader.bytes(data.data, KV_STORE_DATA_SIZE))
		return COS_IN_DATA_INVALID;
	// A length past the data area is refused, so users of length such as isSameRecord stay within
	// data.
	if (data.length > KV_STORE_DATA_SIZE)
		return COS_IN_DATA_INVALID;
	// Forces a terminator so name is a C string even when the file held a name field with no zero
	// byte.
	data.name[KV_STORE_NAME_SIZE - 1] = '\0';
	out = data;
	return COS_OK;
}

COSRet FingerStorage::write_file(const char *path, const _kv_store_data *data)
{
	if (!path || !data)
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> bytes;
	encode(*data, bytes);
	/* Never the live file rewritten in place: a crash or a full disk keeps
	 * the old record whole. */
	return writeResult(cosapi::DurableFile::write(path, bytes.data(), bytes.size()));
}

COSRet FingerStorage::read_file(const char *path, _kv_store_data *out)
{
	if (!path || !out)
		return COS_ARGUMENTBAD;
	*out = _kv_store_data();
	std::vector<uint8_t> bytes;
	// Only ENOENT becomes FILE_NOT_FOUND; any other read error counts as damage below.
	const int err = cosapi::DurableFile::readAll(path, KV_STORE_RECORD_SIZE, bytes);
	if (err == ENOENT)
		return COS_FILE_NOT_FOUND;
	/* A record is written whole or not at all: anything shorter or longer
	 * is damage, never a record of zeros. */
	if (err || bytes.size() != KV_STORE_RECORD_SIZE)
		return COS_IN_DATA_INVALID;
	return decode(bytes.data(), bytes.size(), *out);
}

COSRet FingerStorage::validateRecordFileName(const char *name)
{
	if (!name)
		return COS_ARGUMENTBAD;
	size_t index = 0;
	return parseIndex(name, index) ? COS_OK : COS_IN_DATA_INVALID;
}

COSRet FingerStorage::mkdirs(const char *path)
{
	// A path of kMaxPath characters or more is refused before any directory is made.
	if (!path || std::strlen(path) >= kMaxPath)
		return COS_ARGUMENTBAD;
	const int err = cosapi::DurableFile::makeDirs(
		path, [](const std::string &dir) { CFGLOG("mkdir %s", dir.c_str()); });
	return err ? COS_FILE_NOT_FOUND : COS_OK;
}

COSRet FingerStorage::rmdir(const char *path)
{
	if (!path)
		return COS_ARGUMENTBAD;
	// Deletes recursively, contents first and then the directory itself, and stops at the first
	// failure, leaving whatever was not yet removed.
	DirPtr dir(opendir(path));
	if (!dir)
		return COS_FILE_NOT_FOUND;
	while (struct dirent *entry = readdir(dir.get())) {
		if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
			continue;
		std::string child = std::string(path) + "/" + entry->d_name;
		struct stat st;
		// lstat rather than stat, so a symbolic link to a directory is unlinked as a link and its
		// target is not descended into.
		if (::lstat(child.c_str(), &st) != 0)
			return COS_UNKOWN;
		if (S_ISDIR(st.st_mode)) {
			COSRet ret = rmdir(child.c_str());
			if (ret != COS_OK)
				return ret;
		} else if (::unlink(child.c_str()) != 0) {
			return COS_UNKOWN;
		}
	}
	return ::rmdir(path) == 0 ? COS_OK : COS_UNKOWN;
}

COSRet FingerStorage::listIndexes(const std::string &path, std::vector<size_t> &indexes)
{
	// indexes is cleared first, so it is empty when the directory cannot be opened.
	indexes.clear();
	DirPtr dir(opendir(path.c_str()));
	if (!dir)
		return COS_FILE_NOT_FOUND;
	while (struct dirent *entry = readdir(dir.get())) {
		size_t index = 0;
		// Only names parseIndex accepts count, so ".", "..", temporary files and any other names
		// are ignored.
		if (parseIndex(entry->d_name, index))
			indexes.push_back(index);
	}
	// Sorted ascending: findFreeIndex, storeFinger's binary_search and reorderFinger all rely on
	// this order.
	std::sort(indexes.begin(), indexes.end());
	return COS_OK;
}

COSRet FingerStorage::readFingers(const char *dir, _kv_store_data *out, size_t *count)
{
	if (!dir || !count)
		return COS_ARGUMENTBAD;
	std::string path = dirPath(dir);
	// Leftovers are cleared before listing; their names would fail parseIndex anyway.
	removeLeftovers(path);
	std::vector<size_t> indexes;
	if (listIndexes(path, indexes) != COS_OK) {
		*count = 0; /* no directory: an empty store */
		return COS_OK;
	}
	// A null out is a size query: only the count is written.
	if (!out) {
		*count = indexes.size();
		return COS_OK;
	}
	// When the buffer is too small, the needed count comes back with BUFFER_TOO_SMALL so the
	// caller can size a buffer and call again; nothing is read.
	if (*count < indexes.size()) {
		*count = indexes.size();
		return COS_BUFFER_TOO_SMALL;
	}
	for (size_t i = 0; i < indexes.size(); ++i) {
		// Records are read in ascending index order, so out[i] holds the record with the i-th
		// smallest index.
		COSRet ret = read_file(recordPath(path, indexes[i]).c_str(), &out[i]);
		if (ret == COS_FILE_NOT_FOUND) {
			*count = 0;
			return COS_OK;
		}
		if (ret != COS_OK)
			return ret;
	}
	*count = indexes.size();
	return COS_OK;
}

COSRet FingerStorage::storeFinger(const char *dir, const _kv_store_data *data)
{
	if (!dir || !data)
		return COS_ARGUMENTBAD;
	std::string path = dirPath(dir);
	if (path.size() + 24 >= kMaxPath)
		return COS_ARGUMENTBAD;
	// The directory is created on the first store.
	COSRet ret = mkdirs(path.c_str());
	if (ret != COS_OK)
		return ret;
	removeLeftovers(path);
	std::vector<size_t> indexes;
	ret = listIndexes(path, indexes);
	if (ret != COS_OK)
		return ret;
	std::vector<uint8_t> bytes;
	encode(*data, bytes);
	/* Another writer may take the free index between the listing and the
	 * write: the record is only ever created under a name that does not
	 * exist, and moves on to the next free index when it does. */
	for (size_t free = 0;; ++free) {
		// free runs upward from 0 and skips listed indexes, so the lowest gap is tried first.
		// Example: listing {0,1,3}: 2 is tried; if another writer made 2 meanwhile, 3 is skipped
		// as listed and 4 is tried.
		if (std::binary_search(indexes.begin(), indexes.end(), free))
			continue;
		std::string file = recordPath(path, free);
		// CreateOnly makes the write fail with EEXIST on a taken name instead of replacing that
		// record.
		const int err = cosapi::DurableFile::write(file, bytes.data(), bytes.size(),
							   cosapi::DurableFile::Place::CreateOnly);
		// Any result other than EEXIST ends the loop, whether success or failure.
		if (err != EEXIST) {
			if (!err)
				CFGLOG("store record in file: %s", file.c_str());
			return writeResult(err);
		}
	}
}

COSRet FingerStorage::reorderFinger(const char *dir)
{
	if (!dir)
		return COS_ARGUMENTBAD;
	std::string path = dirPath(dir);
	COSRet ret = COS_OK;
	bool moved = false;
	// Each pass lists the directory, then renames records down onto 0, 1, 2 and so on. Example:
	// {1,4} renames 1 to 0 and 4 to 1. Once a target turns out taken, the pass stops and the
	// directory is listed again.
	for (size_t listing = 1;; ++listing) {
		std::vector<size_t> indexes;
		ret = listIndexes(path, indexes);
		if (ret != COS_OK)
			break;
		/* Ascending, so no record of this listing holds a target name.
		 * A record another writer stored meanwhile may: it is never
		 * replaced, the directory is listed again instead. */
		bool taken = false;
		for (size_t i = 0; i < indexes.size() && !taken && ret == COS_OK; ++i) {
			// A record already at its place is not renamed.
			if (indexes[i] == i)
				continue;
			std::string from = recordPath(path, indexes[i]);
			std::string to = recordPath(path, i);
			CFGLOG("rename file: %s to %s", from.c_str(), to.c_str());
			const int err = moveNoReplace(from, to);
			if (err == EEXIST) {
				CFGLOG("%s taken meanwhile, listing again", to.c_str());
				taken = true;
			} else if (err) {
				ret = COS_UNKOWN;
			} else {
				moved = true;
			}
		}
		// Stops when a pass finished without a taken name, or on an error.
		if (!taken || ret != COS_OK)
			break;
		// After kMaxReorderListings passes that each hit a taken name, it gives up with
		// COS_UNKOWN.
		if (listing == kMaxReorderListings) {
			ret = COS_UNKOWN;
			break;
		}
	}
	/* What moved before a failure stays moved. */
	if (moved)
		syncStore(path);
	return ret;
}

COSRet FingerStorage::deleteFingers(const char *dir, const _kv_store_data *records, size_t count)
{
	// count 0 is refused here.
	if (!dir || !records || count == 0)
		return COS_ARGUMENTBAD;
	std::string path = dirPath(dir);
	std::vector<size_t> indexes;
	COSRet ret = listIndexes(path, indexes);
	if (ret != COS_OK)
		return ret;
	removeLeftovers(path);
	bool removed = false;
	// Each record to delete is encoded to its full byte form, so the comparison covers every
	// field, including trailing zero bytes.
	std::vector<std::vector<uint8_t>> wanted(count);
	for (size_t i = 0; i < count; ++i)
		encode(records[i], wanted[i]);
	for (size_t index : indexes) {
		std::string file = recordPath(path, index);
		_kv_store_data stored;
		// Stops at the first unreadable record; records already unlinked stay removed and the read
		// error is returned.
		ret = read_file(file.c_str(), &stored);
		if (ret != COS_OK)
			break;
		std::vector<uint8_t> bytes;
		encode(stored, bytes);
		// A stored record goes when its bytes equal any wanted record, so several stored copies of
		// one record are all removed.
		if (std::find(wanted.begin(), wanted.end(), bytes) == wanted.end())
			continue;
		CFGLOG("deleting %s", file.c_str());
		if (::unlink(file.c_str()) != 0) {
			ret = COS_UNKOWN;
			break;
		}
		removed = true;
	}
	/* What was removed before a failure stays removed. */
	if (removed)
		syncStore(path);
	return ret;
}

COSRet FingerStorage::deleteAllFingers()
{
	// Removes the whole base storage directory, with the records of every caller name in it.
	return rmdir(dirPath("").c_str());
}

COSRet FingerStorage::renameFinger(const char *dir, const char *oldName, const char *newName)
{
	if (!dir || !oldName || !newName || !*oldName || !*newName)
		return COS_ARGUMENTBAD;
	// newName must leave room for its terminator.
	if (std::strlen(newName) >= KV_STORE_NAME_SIZE)
		return COS_DATA_LEN_ERROR;
	std::string path = dirPath(dir);
	std::vector<size_t> indexes;
	COSRet ret = listIndexes(path, indexes);
	if (ret != COS_OK)
		return ret;
	for (size_t index : indexes) {
		std::string file = recordPath(path, index);
		_kv_store_data stored;
		ret = read_file(file.c_str(), &stored);
		if (ret != COS_OK)
			return ret;
		// Names compare exactly; only the first record with oldName, in index order, is renamed,
		// and finding none is still COS_OK.
		if (std::strcmp(stored.name, oldName) != 0)
			continue;
		CFGLOG("rename %s to %s", oldName, newName);
		// The field is cleared before copying so no bytes of a longer old name remain after the
		// new terminator.
		std::memset(stored.name, 0, sizeof(stored.name));
		std::memcpy(stored.name, newName, std::strlen(newName));
		// Rewritten at the same path through write_file, so the record is replaced whole.
		return write_file(file.c_str(), &stored);
	}
	return COS_OK;
}

COSRet FingerStorage::isSameRecord(const _kv_store_data *data, const _COSAPI_FPRecord *record,
				   Filter filter, const void *context)
{
	if (!data || !record)
		return COS_ARGUMENTBAD;
	// A nonzero filter verdict is returned as the result, so a filter can reject a record with its
	// own code before any comparison.
	if (filter) {
		int verdict = filter(data, context);
		if (verdict != 0)
			return static_cast<COSRet>(verdict);
	}
	// The stored kind byte is compared directly with the record's kind value.
	if (static_cast<int32_t>(data->kind) != record->kind)
		return COS_IN_DATA_INVALID;
	if (data->kind == 1) {
		uint32_t slot = 0;
		cosapi::ByteReader reader(data->data, 4);
		// Slot records match when their 4 big-endian bytes equal the record's index.
		if (data->length == 4 && reader.be32(slot) && slot == record->index)
			return COS_OK;
		return COS_IN_DATA_INVALID;
	}
	// Template records match when length and every data byte agree; a record with null data does
	// not match.
	if (data->kind == 2 && record->data && data->length == record->length &&
	    data->length <= KV_STORE_DATA_SIZE &&
	    std::memcmp(data->data, record->data, data->length) == 0)
		return COS_OK;
	return COS_IN_DATA_INVALID;
}

COSRet FingerStorage::reconcile(const char *dir, const _COSAPI_FPRecord *module,
				size_t moduleCount, _COSAPI_FPRecord *outRecords,
				_kv_store_data *outStores, size_t *count, Filter filter,
				const void *context, const char *name)
{
	// A filter is required here, unlike in isSameRecord.
	if (!dir || !filter || !count || (!module && moduleCount))
		return COS_ARGUMENTBAD;
	size_t storedCount = 0;
	// Two reads: the count first, then the records into a buffer of that size. The resize covers a
	// directory that shrank meanwhile; one that grew makes the second read return
	// BUFFER_TOO_SMALL.
	COSRet ret = readFingers(dir, nullptr, &storedCount);
	if (ret != COS_OK)
		return ret;
	std::vector<_kv_store_data> stored(storedCount);
	if (storedCount) {
		ret = readFingers(dir, stored.data(), &storedCount);
		if (ret != COS_OK)
			return ret;
		stored.resize(storedCount);
	}

	/* Pass 1: pair each stored record with the module record it names. */
	std::vector<std::pair<size_t, size_t>> matches;
	std::vector<_kv_store_data> gone;
	// Each stored record is paired with the first module record isSameRecord accepts.
	for (size_t s = 0; s < stored.size(); ++s) {
		if (name && std::strcmp(stored[s].name, name) != 0)
			continue;
		size_t m = 0;
		while (m < moduleCount &&
		       isSameRecord(&stored[s], &module[m], filter, context) != COS_OK)
			++m;
		// An unmatched record is deleted only when the filter returns 0 for it; records the filter
		// rejects stay even though the module lacks them.
		if (m < moduleCount)
			matches.emplace_back(s, m);
		else if (filter(&stored[s], context) == 0)
			gone.push_back(stored[s]);
	}
	if (!gone.empty()) {
		CFGLOG("delete records that not exists in device");
		// Deletion comes before any size check, so even a count query removes stale records.
		ret = deleteFingers(dir, gone.data(), gone.size());
		if (ret != COS_OK)
			return ret;
	}

	// With both outputs null, only the number of matches is reported.
	if (!outRecords && !outStores) {
		*count = matches.size();
		return COS_OK;
	}
	if (*count < matches.size()) {
		*count = matches.size();
		return COS_BUFFER_TOO_SMALL;
	}
	/* Pass 2: the matching records. */
	for (size_t i = 0; i < matches.size(); ++i) {
		// outStores takes precedence when both are given; stored records are plain assignments,
		// while module records go through COSAPI_CopyFPRecord.
		if (outStores) {
			outStores[i] = stored[matches[i].first];
		} else {
			ret = COSAPI_CopyFPRecord(&outRecords[i], &module[matches[i].second]);
			if (ret != COS_OK)
				return ret;
		}
	}
	*count = matches.size();
	return COS_OK;
}

COSRet FingerStorage::readModule(_COSAPIContext *connection, int32_t kind,
				 std::vector<_COSAPI_FPRecord> &records)
{
	_COSAPI_FPRecord *list = nullptr;
	// A buffer of kModuleListSize records is allocated and each record's kind is preset before the
	// list is read.
	COSRet ret = COSAPI_NewFPRecord(kModuleListSize, &list);
	if (ret != COS_OK)
		return COS_HOST_MEMORY;
	for (size_t i = 0; i < kModuleListSize; ++i)
		list[i].kind = kind;
	size_t count = kModuleListSize;
	_cosDeviceContext deviceContext;
	// An all-zero device context is passed for the list call.
	std::memset(&deviceContext, 0, sizeof(deviceContext));
	ret = COSAPI_GetFPList(connection, &deviceContext, list, &count);
	if (ret == COS_OK) {
		// count is clamped to the buffer size in case the call reports more than it had room for.
		count = std::min(count, kModuleListSize);
		records.clear();
		for (size_t i = 0; i < count && ret == COS_OK; ++i) {
			_COSAPI_FPRecord copy{};
			// Each entry is copied so the records outlive the buffer freed below; a failed copy
			// stops the loop with the records copied so far kept.
			ret = COSAPI_CopyFPRecord(&copy, &list[i]);
			if (ret == COS_OK)
				records.push_back(copy);
		}
	}
	// The buffer is freed on every path once it was allocated.
	COSAPI_DeleteFPRecord(list, kModuleListSize);
	return ret;
}

namespace {

// Owns the copied module records: the destructor frees each one, so getValidRecords and
// getValidStores release them on every return.
struct ModuleList {
	std::vector<_COSAPI_FPRecord> records;
	~ModuleList()
	{
		for (_COSAPI_FPRecord &record : records)
			COSAPI_FreeFPRecord(&record);
	}
};

} /* namespace */

COSRet FingerStorage::getValidRecordsFrom(const char *dir, const _COSAPI_FPRecord *module,
					  size_t moduleCount, _COSAPI_FPRecord *out, size_t *count,
					  Filter filter, const void *context, const char *name)
{
	// Passing null outStores makes reconcile output module records.
	return reconcile(dir, module, moduleCount, out, nullptr, count, filter, context, name);
}

COSRet FingerStorage::getValidStoresFrom(const char *dir, const _COSAPI_FPRecord *module,
					 size_t moduleCount, _kv_store_data *out, size_t *count,
					 Filter filter, const void *context, const char *name)
{
	return reconcile(dir, module, moduleCount, nullptr, out, count, filter, context, name);
}

COSRet FingerStorage::getValidRecords(const char *dir, _COSAPIContext *connection, int32_t kind,
				      _COSAPI_FPRecord *out, size_t *count, Filter filter,
				      const void *context, const char *name)
{
	if (!filter || !count)
		return COS_ARGUMENTBAD;
	ModuleList module;
	// The module list is read first; a failure returns before the store is touched.
	COSRet ret = readModule(connection, kind, module.records);
	if (ret != COS_OK)
		return ret;
	return getValidRecordsFrom(dir, module.records.data(), module.records.size(), out, count,
				   filter, context, name);
}

COSRet FingerStorage::getValidStores(const char *dir, _COSAPIContext *connection, int32_t kind,
				     _kv_store_data *out, size_t *count, Filter filter,
				     const void *context, const char *name)
{
	if (!filter || !count)
		return COS_ARGUMENTBAD;
	ModuleList module;
	COSRet ret = readModule(connection, kind, module.records);
	if (ret != COS_OK)
		return ret;
	return getValidStoresFrom(dir, module.records.data(), module.records.size(), out, count,
				  filter, context, name);
}
