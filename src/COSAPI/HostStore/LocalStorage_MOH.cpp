/*
 * Stores match-on-host records as one sealed file per slot, named by the slot in eight digits
 * inside the store directory. writeRecord seals everything after the record header under the
 * record keys, with the format word and slot as associated data, and replaces the file durably.
 * readRecord reverses this and parses the result. The index-based calls first run firstUse, which
 * clears leftovers of interrupted writes once per object. removeRecord also settles the directory
 * and drops it when no record remains.
 */
#include "COSAPI/HostStore/LocalStorage_MOH.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <unistd.h>
#include <openssl/crypto.h>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/DurableFile.h"
#include "COSAPI/HostStore/StoreKeys.h"

namespace {

struct DirCloser {
	void operator()(DIR *d) const { closedir(d); }
};

struct KeyHolder {
	StoreKeySet keys{};
	bool ok = false;
	// Fetches the record keys, not the file keys, on construction, and wipes them on destruction.
	// Callers check ok first.
	KeyHolder() : ok(StoreKeys::get(keys)) {}
	~KeyHolder() { OPENSSL_cleanse(&keys, sizeof(keys)); }
	LocalStorage::SealKeys record() const { return { keys.record, keys.recordTag }; }
};

/* The format word and the slot a sealed record belongs to. */
struct RecordBinding {
	uint8_t bytes[12];
	// Builds twelve bytes: the format as le32, then the slot's low and high 32-bit halves. As
	// associated data they make a record file copied under another slot's name fail its tag; for
	// example, slot 5's file renamed 00000006 is refused.
	RecordBinding(uint32_t format, uint64_t slot)
	{
		cosapi::ByteWriter w(bytes, sizeof(bytes));
		w.le32(format);
		w.le32(uint32_t(slot));
		w.le32(uint32_t(slot >> 32));
	}
};

bool isIndexRecord(const _COSAPI_FPRecord *record)
{
	return record && record->kind == COSAPI_FPDATA_INDEX;
}

} /* namespace */

LocalStorage_MOH::LocalStorage_MOH(const std::string &directory) : LocalStorage(directory)
{
	StoreKeys::guard(getDirPath());
}

LocalStorage_MOH::~LocalStorage_MOH() = default;

size_t LocalStorage_MOH::removeLeftovers() const
{
	// Returns what DurableFile::removeLeftovers reports, given a predicate that accepts exactly
	// the eight-digit record names.
	return cosapi::DurableFile::removeLeftovers(getDirPath(), [](const std::string &name) {
		return checkRecordFileName(name.c_str()) == COS_OK;
	});
}

/* Not at construction: making a store object touches no file. */
void LocalStorage_MOH::firstUse() const
{
	if (used_)
		return;
	// used_ is set before the cleanup, so the cleanup runs at most once per object whatever it
	// finds.
	used_ = true;
	removeLeftovers();
}

std::string LocalStorage_MOH::recordPath(uint64_t index) const
{
	char name[32];
	// The index is zero-padded to eight digits, so index 42 gives "00000042".
	std::snprintf(name, sizeof(name), "%08" PRIu64, index);
	return getDirPath() + name;
}

COSRet LocalStorage_MOH::getRecordFilePath(uint64_t index, char *buffer, size_t *length) const
{
	if (!length)
		return COS_ARGUMENTBAD;
	const std::string path = recordPath(index);
	// The size includes the terminating NUL. A null buffer asks for the size only.
	if (!buffer) {
		*length = path.size() + 1;
		return COS_OK;
	}
	if (*length < path.size() + 1)
		return COS_BUFFER_TOO_SMALL;
	std::memcpy(buffer, path.c_str(), path.size() + 1);
	*length = path.size() + 1;
	return COS_OK;
}

COSRet LocalStorage_MOH::getRecordFilePath(const _COSAPI_FPRecord *record, char *buffer,
					   size_t *length) const
{
	if (!isIndexRecord(record))
		return COS_ARGUMENTBAD;
	return getRecordFilePath(record->index, buffer, length);
}

COSRet LocalStorage_MOH::encodeRecordFile(const SealKeys &keys, uint64_t slot,
					  const MOHRecord &record, std::vector<uint8_t> &out)
{
	// Only the encrypted format can be written.
	if (record.format() != MOHRecord::kFormatEncrypted)
		return COS_ARGUMENTBAD;
	const std::vector<uint8_t> &b = record.bytes();
	const RecordBinding bound(record.format(), slot);
	std::vector<uint8_t> sealed;
	// Everything after kHeaderOffset is sealed. The header bytes stay readable in front of the IV,
	// ciphertext and tag.
	COSRet ret = seal(keys, bound.bytes, sizeof(bound.bytes), b.data() + MOHRecord::kHeaderOffset,
			  b.size() - MOHRecord::kHeaderOffset, sealed);
	if (ret != COS_OK)
		return ret;
	out.assign(b.begin(), b.begin() + MOHRecord::kHeaderOffset);
	out.insert(out.end(), sealed.begin(), sealed.end());
	return COS_OK;
}

COSRet LocalStorage_MOH::decodeRecordFile(const SealKeys &keys, uint64_t slot,
					  const uint8_t *bytes, size_t size,
					  std::unique_ptr<MOHRecord> &out)
{
	if (!bytes && size)
		return COS_ARGUMENTBAD;
	cosapi::ByteReader r(bytes, size);
	uint32_t format = 0;
	// The leading le32 is the format word, so a file too short to hold it is invalid.
	if (!r.le32(format))
		return COS_IN_DATA_INVALID;
	/* Only sealed records are trusted. */
	if (format != MOHRecord::kFormatEncrypted)
		return COS_IN_DATA_INVALID;
	const uint8_t *sealed = nullptr;
	// Everything after the format word is taken as the sealed part.
	const size_t sealedLength = r.remaining();
	if (!r.view(sealedLength, sealed))
		return COS_IN_DATA_INVALID;
	const RecordBinding bound(format, slot);
	std::vector<uint8_t> plain;
	// The slot comes from the file name, so a passing tag also shows the file sits at the slot it
	// was sealed for.
	COSRet ret = open(keys, bound.bytes, sizeof(bound.bytes), sealed, sealedLength, plain);
	if (ret != COS_OK)
		return ret;
	// The header is rebuilt from the file's first kHeaderOffset bytes with the plaintext behind
	// it, which is the form MOHRecord::parse reads. Both plaintext copies are wiped once parsed.
	std::vector<uint8_t> block(bytes, bytes + MOHRecord::kHeaderOffset);
	block.insert(block.end(), plain.begin(), plain.end());
	OPENSSL_cleanse(plain.data(), plain.size());
	ret = MOHRecord::parse(block.data(), block.size(), out);
	OPENSSL_cleanse(block.data(), block.size());
	return ret;
}

bool LocalStorage_MOH::slotOfPath(const char *path, uint64_t &slot)
{
	if (!path)
		return false;
	// Only the last path component counts, so "/store/00000042" gives slot 42.
	const char *name = std::strrchr(path, '/');
	name = name ? name + 1 : path;
	const size_t length = std::strlen(name);
	// At most 20 digits are allowed, the width of UINT64_MAX.
	if (length == 0 || length > 20)
		return false;
	uint64_t value = 0;
	for (size_t i = 0; i < length; ++i) {
		if (name[i] < '0' || name[i] > '9')
			return false;
		const uint64_t digit = uint64_t(name[i] - '0');
		// Refuses any value that would pass UINT64_MAX. For "18446744073709551616" the last step
		// has value 1844674407370955161 against a limit of 1844674407370955160, so it fails.
		if (value > (UINT64_MAX - digit) / 10)
			return false;
		value = value * 10 + digit;
	}
	slot = value;
	return true;
}

COSRet LocalStorage_MOH::readRecord(const char *path, std::unique_ptr<MOHRecord> &out)
{
	uint64_t slot = 0;
	// The slot is derived before anything is read, so a badly named path is refused without
	// touching the disk.
	if (!slotOfPath(path, slot))
		return COS_ARGUMENTBAD;
	std::vector<uint8_t> bytes;
	COSRet ret = readFile(std::string(path), bytes);
	if (ret != COS_OK)
		return ret;
	// The keys are fetched after the read and wiped when this returns.
	KeyHolder k;
	if (!k.ok)
		return COS_CRYPTO_FAIL;
	return decodeRecordFile(k.record(), slot, bytes.data(), bytes.size(), out);
}

COSRet LocalStorage_MOH::readRecord(const _COSAPI_FPRecord *record,
				    std::unique_ptr<MOHRecord> &out) const
{
	if (!isIndexRecord(record))
		return COS_ARGUMENTBAD;
	return readRecord(record->index, out);
}

COSRet LocalStorage_MOH::readRecord(uint64_t index, std::unique_ptr<MOHRecord> &out) const
{
	// Index-based access clears leftovers first; the path-based overloads do not.
	firstUse();
	return readRecord(recordPath(index).c_str(), out);
}

COSRet LocalStorage_MOH::writeRecord(const char *path, const MOHRecord &record)
{
	uint64_t slot = 0;
	if (!slotOfPath(path, slot))
		return COS_ARGUMENTBAD;
	KeyHolder k;
	if (!k.ok)
		return COS_CRYPTO_FAIL;
	std::vector<uint8_t> file;
	COSRet ret = encodeRecordFile(k.record(), slot, record, file);
	if (ret != COS_OK)
		return ret;
	return writeFile(path, file.data(), file.size());
}

COSRet LocalStorage_MOH::writeRecord(const _COSAPI_FPRecord *record, const MOHRecord &data) const
{
	if (!isIndexRecord(record))
		return COS_ARGUMENTBAD;
	return writeRecord(record->index, data);
}

COSRet LocalStorage_MOH::writeRecord(uint64_t index, const MOHRecord &record) const
{
	firstUse();
	// The directory is recreated on each write, because removeRecord may have dropped it. The
	// result is not checked; writeFile reports a missing directory.
	mkdirs(getDirPath().c_str());
	return writeRecord(recordPath(index).c_str(), record);
}

COSRet LocalStorage_MOH::checkRecordFileName(const char *name)
{
	if (!name)
		return COS_ARGUMENTBAD;
	// Exactly eight ASCII digits pass, which also filters out "." and "..".
	if (std::strlen(name) != 8)
		return COS_IN_DATA_INVALID;
	for (size_t i = 0; i < 8; ++i)
		if (name[i] < '0' || name[i] > '9')
			return COS_IN_DATA_INVALID;
	return COS_OK;
}

COSRet LocalStorage_MOH::getRecordList(_COSAPI_FPRecord *items, size_t *count) const
{
	if (!count)
		return COS_ARGUMENTBAD;
	firstUse();
	std::unique_ptr<DIR, DirCloser> dir(opendir(getDirPath().c_str()));
	// A missing directory means there are no records.
	if (!dir) {
		*count = 0;
		return COS_OK;
	}
	std::vector<uint64_t> found;
	while (struct dirent *e = readdir(dir.get())) {
		if (checkRecordFileName(e->d_name) == COS_OK)
			found.push_back(std::strtoull(e->d_name, nullptr, 10));
	}
	dir.reset();
	// Slots come out in ascending order, so files 00000003 and 00000001 list as 1, 3.
	std::sort(found.begin(), found.end());
	if (!items) {
		*count = found.size();
		return COS_OK;
	}
	// On a short array, the needed count is written back.
	if (*count < found.size()) {
		*count = found.size();
		return COS_BUFFER_TOO_SMALL;
	}
	size_t filled = 0;
	for (uint64_t index : found) {
		_COSAPI_FPRecord &item = items[filled];
		// Each entry's kind is read as input. A DATA entry receives its record's identifier in its
		// own data buffer; any other entry becomes an INDEX entry holding the slot. One unreadable
		// record fails the whole listing.
		if (item.kind == COSAPI_FPDATA_DATA) {
			std::unique_ptr<MOHRecord> rec;
			COSRet ret = readRecord(index, rec);
			if (ret != COS_OK)
				return ret;
			item.length = rec->identifierLength();
			if (item.data && item.length)
				std::memcpy(item.data, rec->identifier(), size_t(item.length));
		} else {
			item.kind = COSAPI_FPDATA_INDEX;
			item.index = index;
			item.length = 0;
		}
		++filled;
	}
	*count = filled;
	return COS_OK;
}

COSRet LocalStorage_MOH::removeRecord(const _COSAPI_FPRecord *record) const
{
	if (!isIndexRecord(record))
		return COS_ARGUMENTBAD;
	// Marks first use as done, since removeLeftovers runs below anyway.
	used_ = true;
	const std::string path = recordPath(record->index);
	COSRet ret = removeFile(path.c_str());
	/* What a crash left of this finger's writes goes with it. */
	removeLeftovers();
	// The leftovers are cleared even when the removal failed.
	if (ret != COS_OK)
		return ret;
	/* Or a crash could bring the finger back. */
	cosapi::DurableFile::settleParent(path);
	// Counts the remaining records, so removing the last one also removes the directory.
	size_t left = 0;
	ret = getRecordList(nullptr, &left);
	if (ret == COS_OK && left == 0)
		removeEmptyDirectory();
	// Once the file is gone, the listing's result is what the caller gets.
	return ret;
}

void LocalStorage_MOH::removeEmptyDirectory() const
{
	/* Only an empty directory goes: another writer's temporary file, or a
	 * record it placed after the listing above, keeps it (ENOTEMPTY). */
	::rmdir(getDirPath().c_str());
}
