/* One file per enrolled finger under a storage directory, and the free slot
 * rule the enrolment uses. */
#ifndef DEVICES_FINGERSTORAGE_H
#define DEVICES_FINGERSTORAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/COSRet.h"

enum : size_t {
	KV_STORE_NAME_SIZE = 128,
	KV_STORE_DATA_SIZE = 30720,
	KV_STORE_SERIAL_SIZE = 32,
	/* The record as it is written: reserved, feature word, serial, name,
	 * kind, length, data. */
	KV_STORE_RECORD_SIZE = 4 + 4 + KV_STORE_SERIAL_SIZE + KV_STORE_NAME_SIZE + 1 + 4 +
			       KV_STORE_DATA_SIZE,
};

struct _kv_store_data {
	uint32_t featureWord = 0;
	uint8_t serial[KV_STORE_SERIAL_SIZE] = {};
	char name[KV_STORE_NAME_SIZE] = {}; /* NUL-terminated, the rest zero */
	uint8_t kind = 0;		    /* 1 slot index, 2 template data */
	uint32_t length = 0;
	uint8_t data[KV_STORE_DATA_SIZE] = {};
};

class FingerStorage
{
public:
	typedef int (*Filter)(const _kv_store_data *record, const void *context);

	static const char kBaseDir[];
	static constexpr size_t kMaxPath = 4096;

	/* Lowest free slot at or above start, for a list in ascending order. */
	static COSRet findFreeIndex(size_t start, const _COSAPI_FPRecord *records, size_t count,
				    size_t *index);
	static COSRet findFreeIndex(size_t start, const size_t *indexes, size_t count,
				    size_t *index);

	static COSRet fpRecord2StoreData(const _COSAPI_DevInfo *info, const char *name,
					 const _COSAPI_FPRecord *record, _kv_store_data *out);
	/* The stored byte form and back; decode refuses lengths past the data. */
	static void encode(const _kv_store_data &data, std::vector<uint8_t> &bytes);
	static COSRet decode(const uint8_t *bytes, size_t size, _kv_store_data &out);

	/* Durable replacement (private temporary file 0600, synced, renamed,
	 * directory synced): FILE_NOT_FOUND without a directory,
	 * DATA_WRITE_ERROR when it cannot be made durable (the old file
	 * stays). */
	static COSRet write_file(const char *path, const _kv_store_data *data);
	/* A file of any other size than a whole record: IN_DATA_INVALID. */
	static COSRet read_file(const char *path, _kv_store_data *out);
	/* Record files are named by their index as "%zd" prints it ("7",
	 * never "007"); every other name is left alone. */
	static COSRet validateRecordFileName(const char *name);
	/* Missing directories are made 0700. */
	static COSRet mkdirs(const char *path);
	static COSRet rmdir(const char *path);

	/* Reading, storing and deleting also remove the temporary record files
	 * a crash left in the directory ("<index>.XXXXXX"). */
	static COSRet readFingers(const char *dir, _kv_store_data *out, size_t *count);
	/* Creates the record under the lowest free index; a name that another
	 * writer took meanwhile is never replaced: the next free index is
	 * taken instead. */
	static COSRet storeFinger(const char *dir, const _kv_store_data *data);
	/* Both sync the directory after changing it (a failed sync is logged:
	 * the change has happened). Reordering never gives a record a name
	 * that another writer has taken meanwhile: it lists the directory
	 * again instead. */
	static COSRet reorderFinger(const char *dir);
	static COSRet deleteFingers(const char *dir, const _kv_store_data *records, size_t count);
	static COSRet deleteAllFingers();
	static COSRet renameFinger(const char *dir, const char *oldName, const char *newName);
	static COSRet isSameRecord(const _kv_store_data *data, const _COSAPI_FPRecord *record,
				   Filter filter, const void *context);

	/* Reconciliation with the module's finger list: stored records the
	 * filter accepts but the module lacks are deleted; the output is the
	 * module's records (getValidRecords) or the stored ones (getValidStores)
	 * that match, or only their number when the output is null. Only the
	 * records named `name` are looked at when it is given. */
	static COSRet getValidRecords(const char *dir, _COSAPIContext *connection, int32_t kind,
				      _COSAPI_FPRecord *out, size_t *count, Filter filter,
				      const void *context, const char *name);
	static COSRet getValidStores(const char *dir, _COSAPIContext *connection, int32_t kind,
				     _kv_store_data *out, size_t *count, Filter filter,
				     const void *context, const char *name);
	/* The same over a finger list already read from the module. */
	static COSRet getValidRecordsFrom(const char *dir, const _COSAPI_FPRecord *module,
					  size_t moduleCount, _COSAPI_FPRecord *out, size_t *count,
					  Filter filter, const void *context, const char *name);
	static COSRet getValidStoresFrom(const char *dir, const _COSAPI_FPRecord *module,
					 size_t moduleCount, _kv_store_data *out, size_t *count,
					 Filter filter, const void *context, const char *name);

	static constexpr size_t kModuleListSize = 100;

	/* The storage directory of a caller's name, below the root seam. */
	static std::string dirPath(const char *dir);

private:
	static COSRet listIndexes(const std::string &path, std::vector<size_t> &indexes);
	static COSRet reconcile(const char *dir, const _COSAPI_FPRecord *module, size_t moduleCount,
				_COSAPI_FPRecord *outRecords, _kv_store_data *outStores,
				size_t *count, Filter filter, const void *context,
				const char *name);
	static COSRet readModule(_COSAPIContext *connection, int32_t kind,
				 std::vector<_COSAPI_FPRecord> &records);
};

#endif
