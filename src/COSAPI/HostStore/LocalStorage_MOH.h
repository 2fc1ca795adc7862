/* The template store of the match-on-host modules: one file per finger
 * slot, named by the slot index ("%08zd"), holding one sealed MOHRecord.
 *
 * Record file: u32 2, then record bytes 4 .. end in the sealed form of
 * LocalStorage under the record keys, with the format word and the slot
 * (u64, little-endian) as associated data: a changed file, or one slot's
 * file put in another slot's place, is refused. A file whose format word
 * is not 2 is a plain record and is refused too. */
#ifndef COSAPI_HOSTSTORE_LOCALSTORAGE_MOH_H
#define COSAPI_HOSTSTORE_LOCALSTORAGE_MOH_H

#include <memory>
#include <string>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/HostStore/LocalStorage.h"
#include "COSAPI/HostStore/MOHRecord.h"

class LocalStorage_MOH : public LocalStorage
{
public:
	explicit LocalStorage_MOH(const std::string &directory);
	~LocalStorage_MOH() override;

	/* Directory + "%08zd"; the length counts the NUL; a null buffer asks
	 * for it. */
	COSRet getRecordFilePath(uint64_t index, char *buffer, size_t *length) const;
	/* Index records only. */
	COSRet getRecordFilePath(const _COSAPI_FPRecord *record, char *buffer, size_t *length) const;
	std::string recordPath(uint64_t index) const;

	/* The static forms take the slot from the file's name (decimal
	 * digits); any other name is ARGUMENTBAD. */
	static COSRet readRecord(const char *path, std::unique_ptr<MOHRecord> &out);
	COSRet readRecord(const _COSAPI_FPRecord *record, std::unique_ptr<MOHRecord> &out) const;
	COSRet readRecord(uint64_t index, std::unique_ptr<MOHRecord> &out) const;

	static COSRet writeRecord(const char *path, const MOHRecord &record);
	COSRet writeRecord(const _COSAPI_FPRecord *record, const MOHRecord &data) const;
	COSRet writeRecord(uint64_t index, const MOHRecord &record) const;

	/* The record file's bytes for a slot, and back (the one codec of the
	 * file). */
	static COSRet encodeRecordFile(const SealKeys &keys, uint64_t slot, const MOHRecord &record,
				       std::vector<uint8_t> &out);
	static COSRet decodeRecordFile(const SealKeys &keys, uint64_t slot, const uint8_t *bytes,
				       size_t size, std::unique_ptr<MOHRecord> &out);
	/* The slot a record file's name gives. */
	static bool slotOfPath(const char *path, uint64_t &slot);

	/* OK for exactly eight decimal digits. */
	static COSRet checkRecordFileName(const char *name);

	/* Stored records sorted by index. Items preset to kind 2 receive the
	 * record's identifier in their data buffer (64 bytes at least). */
	COSRet getRecordList(_COSAPI_FPRecord *items, size_t *count) const;
	/* Removes one record and the crash leftovers no write holds; with the
	 * last record the directory too, when nothing else is left in it. */
	COSRet removeRecord(const _COSAPI_FPRecord *record) const;

	/* Removes the temporary record files a crash left behind (each holds a
	 * whole sealed template, which must not outlive its finger). Done at
	 * the store's first use and at every removal. */
	size_t removeLeftovers() const;

private:
	void firstUse() const;
	/* The store's directory, only when nothing is left in it. */
	void removeEmptyDirectory() const;

	mutable bool used_ = false;
};

#endif
