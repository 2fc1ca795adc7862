/*
 * Stores enrolled fingers in the framework's feature database and keeps that database in step with
 * the records on the device. kvbio_encode_feature writes a device record into a fixed-size buffer,
 * which becomes base64 text and one sample of a feature_info. Reading reverses this through
 * kvbio_decode_feature and sampleRecord, and a stored sample counts only when
 * FingerDevice::isFingerIdentical finds an equal device record. Db opens one connection per scope,
 * while InfoList and DeviceList free their lists on every exit. The sync functions delete entries
 * without a device record and device records that no entry claims.
 */
#include "kvbio_database.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "devices/FingerDevice.h"
#include "devices/KvLog.h"

namespace {

// Size of the text buffer given to bio_base64_encode, kept above the longest text so the
// terminator fits. The maximum below rounds up to whole groups of four: 10 bytes give 16
// characters.
constexpr size_t kBase64Size = 61531;
/* Base64 text of a full record: 4 characters per 3 bytes. */
constexpr size_t kMaxBase64Text = (KV_FEATURE_DATA_SIZE + 2) / 3 * 4;
// Appended to the names of entries that kvbio_db_read_infolist finds without a matching device
// record.
const char kInvalidSuffix[] = "_无效指纹";

const char *retName(COSRet code)
{
	return KVBio_Util_GetCOSAPIRetString(static_cast<int>(code));
}

FingerDevice *deviceOf(bio_dev *dev)
{
	return dev ? static_cast<FingerDevice *>(dev->dev_priv) : nullptr;
}

/* One database connection for the scope. */
class Db
{
public:
	Db() : db_(bio_sto_connect_db()) {}
	~Db()
	{
		if (db_)
			bio_sto_disconnect_db(db_);
	}
	Db(const Db &) = delete;
	Db &operator=(const Db &) = delete;
	sqlite3 *get() const { return db_; }
	/* An empty answer of the framework's reader cannot be told from a failed
	 * read; the table must be readable before "nothing" is believed. */
	bool readable() const
	{
		// A missing table fails at prepare, and a step that returns a row or finishes with none
		// both mean the table can be read.
		if (!db_)
			return false;
		sqlite3_stmt *stmt = nullptr;
		if (sqlite3_prepare_v2(db_, "SELECT 1 FROM EIGEN_INFO LIMIT 1", -1, &stmt, nullptr) !=
		    SQLITE_OK)
			return false;
		int rc = sqlite3_step(stmt);
		sqlite3_finalize(stmt);
		return rc == SQLITE_ROW || rc == SQLITE_DONE;
	}

private:
	sqlite3 *db_;
};

struct InfoListDeleter {
	void operator()(feature_info *list) const
	{
		if (list)
			bio_sto_free_feature_info_list(list);
	}
};
using InfoList = std::unique_ptr<feature_info, InfoListDeleter>;

struct DeviceList {
	_COSAPI_FPRecord *records = nullptr;
	size_t count = 0;
	// Destruction frees whatever getFPList filled in, on every return path.
	~DeviceList() { FingerDevice::freeFPList(records, count); }
};

// uid -1 is what the sync passes to read every owner, and each list read here goes to
// print_feature_info.
feature_info *readEntries(sqlite3 *db, bio_dev *dev, int uid, int first, int last)
{
	feature_info *list = bio_sto_get_feature_info(db, uid, dev->bioinfo.biotype,
						       dev->device_name, first, last);
	print_feature_info(list);
	return list;
}

/* What a stored sample gives: its record, a sample of another device, or
 * bytes that are no sample of ours. */
enum class SampleRead { Record, Foreign, Refused };

// On any result other than Record, *record stays null. A serial mismatch is checked only when the
// device binds samples to its serial, and it is reported as Foreign, not as a failure.
SampleRead sampleRecord(const FingerDevice &device, const feature_sample *sample,
			_COSAPI_FPRecord **record)
{
	*record = nullptr;
	if (!sample || !sample->data) {
		KVLOG("refused feature sample without data");
		return SampleRead::Refused;
	}
	// The decoded payload is read from bytes, so the record is built while bytes is in scope.
	unsigned char bytes[KV_FEATURE_DATA_SIZE];
	KvFeatureData data;
	COSRet ret = kvbio_decode_feature(sample->data, bytes, data);
	if (ret != COS_OK) {
		KVLOG("refused feature sample %d: %s", sample->no, retName(ret));
		return SampleRead::Refused;
	}
	if (device.getDevFeature()->sn_binding &&
	    memcmp(data.serial, device.getDevInfo()->pbSerialNumber, KV_FEATURE_SERIAL_SIZE) != 0)
		return SampleRead::Foreign;
	// Decoding admits only the index and data kinds, so no other kind reaches this point.
	const _COSAPI_FPDataType kind =
		data.type == COSAPI_FPDATA_INDEX ? COSAPI_FPDATA_INDEX : COSAPI_FPDATA_DATA;
	ret = FingerDevice::newFPRecord(kind, data.data, data.length, record);
	if (ret != COS_OK) {
		KVLOG("refused feature sample %d: %s", sample->no, retName(ret));
		return SampleRead::Refused;
	}
	return SampleRead::Record;
}

// Stops at the first identical device record, and every comparison is logged under what.
bool matchesAny(const _COSAPI_FPRecord *record, const _COSAPI_FPRecord *list, size_t count,
		const char *what)
{
	for (size_t i = 0; i < count; ++i) {
		COSRet ret = FingerDevice::isFingerIdentical(&list[i], record);
		KVLOG("%s %zd and tempRecord isFingerIdentical return %s", what, i, retName(ret));
		if (ret == COS_OK)
			return true;
	}
	return false;
}

/* How an entry stands against the device's records: one of its samples
 * matches, none does, or none does and some could not be read. */
enum class EntryState { OnDevice, Gone, Unreadable };

// Foreign samples neither match nor count as unreadable, so an entry whose samples all belong to
// another device is Gone. An entry without samples is also Gone.
EntryState entryState(const FingerDevice &device, const feature_info *entry,
		      const _COSAPI_FPRecord *list, size_t count)
{
	bool refused = false;
	for (const feature_sample *s = entry->sample; s; s = s->next) {
		_COSAPI_FPRecord *record = nullptr;
		SampleRead read = sampleRecord(device, s, &record);
		if (read != SampleRead::Record) {
			refused = refused || read == SampleRead::Refused;
			continue;
		}
		bool found = matchesAny(record, list, count, "fpList");
		FingerDevice::freeFPRecord(record);
		if (found)
			return EntryState::OnDevice;
	}
	return refused ? EntryState::Unreadable : EntryState::Gone;
}

/* The device and its finger list for a reconciliation pass; skip is set
 * when the device type keeps no records in step. */
COSRet startSync(bio_dev *dev, FingerDevice *&device, DeviceList &onDevice, bool &skip)
{
	device = deviceOf(dev);
	skip = false;
	if (!dev || !device)
		return COS_ARGUMENTBAD;
	// Device types without synced records return COS_OK with skip set, and the callers stop there.
	if (!device->getDevFeature()->sync_device_records) {
		skip = true;
		return COS_OK;
	}
	return device->getFPList(&onDevice.records, &onDevice.count);
}

} /* namespace */

// Layout is le32 marker, le32 device word, serial, one kind byte, le32 length, then the payload.
// The buffer is zeroed first, so the unused tail is zero. An index record writes length 4 and then
// the index big-endian, unlike the other fields.
COSRet kvbio_encode_feature(const _COSAPI_DevInfo &info, const _COSAPI_FPRecord &record,
			    unsigned char (&out)[KV_FEATURE_DATA_SIZE])
{
	memset(out, 0, sizeof(out));
	cosapi::ByteWriter w(out, sizeof(out));
	w.le32(KV_FEATURE_MARKER);
	w.le32(info.featureWord);
	w.bytes(info.pbSerialNumber, KV_FEATURE_SERIAL_SIZE);
	w.u8(static_cast<uint8_t>(record.kind));
	if (record.kind == COSAPI_FPDATA_INDEX) {
		w.le32(4);
		return w.be32(static_cast<uint32_t>(record.index)) ? COS_OK : COS_IN_DATA_INVALID;
	}
	if (record.kind != COSAPI_FPDATA_DATA || !record.data)
		return COS_ARGUMENTBAD;
	/* A template the record cannot hold is refused, never cut. */
	if (record.length > KV_FEATURE_PAYLOAD_SIZE)
		return COS_IN_DATA_INVALID;
	w.le32(static_cast<uint32_t>(record.length));
	return w.bytes(record.data, record.length) ? COS_OK : COS_IN_DATA_INVALID;
}

COSRet kvbio_decode_feature(const char *text, unsigned char (&bytes)[KV_FEATURE_DATA_SIZE],
			    KvFeatureData &out)
{
	if (!text)
		return COS_ARGUMENTBAD;
	/* Whole groups of four within a record's text: the decoder is handed
	 * that length and may write no further than the record. */
	size_t textLength = strnlen(text, kMaxBase64Text + 1);
	// strnlen stops one past the limit, so an overlong text is caught without scanning all of it.
	// Lengths of 4, 8 or 12 can pass, while 0 or 13 cannot.
	if (textLength == 0 || textLength > kMaxBase64Text || textLength % 4 != 0)
		return COS_IN_DATA_INVALID;
	memset(bytes, 0, sizeof(bytes));
	// decoded goes in as the buffer's capacity and comes out as the number of bytes written.
	size_t decoded = sizeof(bytes);
	if (CommUtil_DecodeBase64(reinterpret_cast<const unsigned char *>(text), textLength, bytes,
				  &decoded) != COMMUTIL_OK)
		return COS_IN_DATA_INVALID;
	cosapi::ByteReader r(bytes, decoded);
	if (!r.le32(out.marker) || !r.le32(out.deviceWord) ||
	    !r.bytes(out.serial, KV_FEATURE_SERIAL_SIZE) || !r.u8(out.type) || !r.le32(out.length))
		return COS_IN_DATA_INVALID;
	if (out.marker != KV_FEATURE_MARKER)
		return COS_IN_DATA_INVALID;
	// An index sample must give length 4, and a data sample from 1 to KV_FEATURE_PAYLOAD_SIZE
	// bytes.
	switch (out.type) {
	case COSAPI_FPDATA_INDEX:
		if (out.length != 4)
			return COS_IN_DATA_INVALID;
		break;
	case COSAPI_FPDATA_DATA:
		if (out.length == 0 || out.length > KV_FEATURE_PAYLOAD_SIZE)
			return COS_IN_DATA_INVALID;
		break;
	default:
		return COS_IN_DATA_INVALID;
	}
	const uint8_t *payload = nullptr;
	// The payload must lie within the decoded bytes; out.data then points into bytes and is valid
	// only while the caller's buffer lives.
	if (!r.view(out.length, payload))
		return COS_IN_DATA_INVALID;
	out.data = payload;
	return COS_OK;
}

COSRet kvbio_record_2_feature_info(bio_dev *dev, int uid, int index, const char *name,
				   const _COSAPI_FPRecord *record, feature_info **out)
{
	KVLOG_ENTER();
	FingerDevice *device = deviceOf(dev);
	if (!record || !out || !name || !device) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return COS_ARGUMENTBAD;
	}
	static_assert(kBase64Size > kMaxBase64Text, "base64 buffer");
	// The whole fixed-size buffer is encoded, padding included, so every stored text has the same
	// length. The reference cast gives kvbio_encode_feature its array type.
	std::unique_ptr<unsigned char[]> raw(new unsigned char[KV_FEATURE_DATA_SIZE]);
	auto &bytes = *reinterpret_cast<unsigned char(*)[KV_FEATURE_DATA_SIZE]>(raw.get());
	COSRet ret = kvbio_encode_feature(*device->getDevInfo(), *record, bytes);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return ret;
	}
	// Zero-filled, so the encoded text ends in a terminator.
	std::vector<char> text(kBase64Size, '\0');
	bio_base64_encode(raw.get(), text.data(), static_cast<int>(KV_FEATURE_DATA_SIZE));
	// One sample numbered 1; name goes through const_cast because the framework's parameter is not
	// const.
	feature_sample *sample = bio_sto_new_feature_sample(1, text.data());
	feature_info *info = bio_sto_new_feature_info(uid, dev->bioinfo.biotype, dev->device_name,
						      index, const_cast<char *>(name));
	// Whichever allocation succeeded is freed, and *out is left untouched.
	if (!sample || !info) {
		if (sample)
			bio_sto_free_feature_sample(sample);
		if (info)
			bio_sto_free_feature_info(info);
		KVLOG_LEAVE(COS_HOST_MEMORY);
		return COS_HOST_MEMORY;
	}
	info->sample = sample;
	*out = info;
	KVLOG_LEAVE(COS_OK);
	return COS_OK;
}

COSRet kvbio_db_write(bio_dev *dev, int uid, int index, const char *name,
		      const _COSAPI_FPRecord *record)
{
	KVLOG_ENTER();
	if (!dev || !deviceOf(dev) || !record || !name) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return COS_ARGUMENTBAD;
	}
	feature_info *built = nullptr;
	COSRet ret = kvbio_record_2_feature_info(dev, uid, index, name, record, &built);
	// info frees the built entry on return, whether or not the write succeeded.
	InfoList info(built);
	if (ret == COS_OK) {
		print_feature_info(info.get());
		Db db;
		/* A write that was not accepted is a failed enrolment. */
		if (!db.get() || bio_sto_set_feature_info(db.get(), info.get()) != 0)
			ret = COS_DEV_STORAGE_ERROR;
	}
	KVLOG_LEAVE(ret);
	return ret;
}

COSRet kvbio_db_read_range(bio_dev *dev, int uid, int first, int last, _COSAPI_FPRecord **list,
			   size_t *count)
{
	KVLOG_ENTER();
	FingerDevice *device = deviceOf(dev);
	if (!dev || !count || !device) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return COS_ARGUMENTBAD;
	}
	// The device list is read first, and if that fails the database is never opened.
	DeviceList onDevice;
	COSRet ret = device->getFPList(&onDevice.records, &onDevice.count);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return ret;
	}
	InfoList entries;
	{
		Db db;
		// An unreadable table is an error, not an empty result.
		if (!db.readable()) {
			KVLOG_LEAVE(COS_DEV_STORAGE_ERROR);
			return COS_DEV_STORAGE_ERROR;
		}
		// The connection closes at the end of this block, while entries stays owned by InfoList.
		entries.reset(readEntries(db.get(), dev, uid, first, last));
	}
	// Each sample equal to some device record adds its own record, so one entry can add several.
	std::vector<_COSAPI_FPRecord *> matched;
	for (feature_info *e = entries.get(); e; e = e->next) {
		for (feature_sample *s = e->sample; s; s = s->next) {
			_COSAPI_FPRecord *record = nullptr;
			if (sampleRecord(*device, s, &record) != SampleRead::Record)
				continue;
			if (matchesAny(record, onDevice.records, onDevice.count, "fpList"))
				matched.push_back(record);
			else
				FingerDevice::freeFPRecord(record);
		}
	}
	auto freeMatched = [&matched]() {
		for (_COSAPI_FPRecord *r : matched)
			FingerDevice::freeFPRecord(r);
	};
	// Without a list only the count is returned, and zero is COS_OK; with a list, no match gives
	// COS_DEV_DATA_NOT_FOUND.
	if (!list) {
		*count = matched.size();
		freeMatched();
		KVLOG_LEAVE(COS_OK);
		return COS_OK;
	}
	if (matched.empty()) {
		KVLOG_LEAVE(COS_DEV_DATA_NOT_FOUND);
		return COS_DEV_DATA_NOT_FOUND;
	}
	_COSAPI_FPRecord *out = nullptr;
	ret = FingerDevice::newFPList(matched.size(), &out);
	// Copying stops at the first failure. The matched records are freed either way, and on failure
	// the new list is freed with its full size.
	for (size_t i = 0; ret == COS_OK && i < matched.size(); ++i)
		ret = FingerDevice::copyFPRecord(matched[i], &out[i]);
	freeMatched();
	if (ret != COS_OK) {
		FingerDevice::freeFPList(out, matched.size());
		KVLOG_LEAVE(ret);
		return ret;
	}
	*list = out;
	*count = matched.size();
	KVLOG_LEAVE(COS_OK);
	return COS_OK;
}

COSRet kvbio_db_read_single(bio_dev *dev, int uid, int index, _COSAPI_FPRecord **list,
			    size_t *count)
{
	// A range of a single index.
	return kvbio_db_read_range(dev, uid, index, index, list, count);
}

COSRet kvbio_db_read_infolist(bio_dev *dev, int uid, int first, int last, feature_info **out)
{
	KVLOG_ENTER();
	FingerDevice *device = deviceOf(dev);
	if (!dev || !device || !out) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return COS_ARGUMENTBAD;
	}
	*out = nullptr;
	DeviceList onDevice;
	COSRet ret = device->getFPList(&onDevice.records, &onDevice.count);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return ret;
	}
	KVLOG("fpCount = %zd", onDevice.count);
	InfoList entries;
	{
		Db db;
		entries.reset(readEntries(db.get(), dev, uid, first, last));
	}
	for (feature_info *e = entries.get(); e; e = e->next) {
		// An entry stays valid only if every sample decodes and matches a device record, and the
		// loop stops at the first one that does not. An entry without samples counts as valid.
		bool valid = true;
		for (feature_sample *s = e->sample; s && valid; s = s->next) {
			_COSAPI_FPRecord *record = nullptr;
			valid = sampleRecord(*device, s, &record) == SampleRead::Record &&
				matchesAny(record, onDevice.records, onDevice.count, "fpList");
			FingerDevice::freeFPRecord(record);
		}
		if (valid)
			continue;
		/* The name text is the framework's allocation: replace it whole. */
		std::string marked = std::string(e->index_name ? e->index_name : "") + kInvalidSuffix;
		char *name = bio_sto_new_str(const_cast<char *>(marked.c_str()));
		// If the marked copy cannot be made, the old name stays as it was.
		if (name) {
			free(e->index_name);
			e->index_name = name;
		}
	}
	*out = entries.release();
	KVLOG_LEAVE(COS_OK);
	return COS_OK;
}

COSRet kvbio_db_read_infolist_from_verify_result(bio_dev *dev, int uid, int first, int last,
						 const _COSAPI_VerifyFPResult *results,
						 size_t count, feature_info **out)
{
	KVLOG_ENTER();
	FingerDevice *device = deviceOf(dev);
	if (!dev || !device || !out) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return COS_ARGUMENTBAD;
	}
	*out = nullptr;
	feature_info *head = nullptr;
	{
		Db db;
		head = readEntries(db.get(), dev, uid, first, last);
	}
	// link points at the pointer that refers to the current entry, so an entry can be unlinked by
	// rewriting that pointer, without tracking the previous entry.
	feature_info **link = &head;
	while (*link) {
		feature_info *e = *link;
		bool keep = false;
		// With null results or a count of 0 no entry is kept, and the list comes back empty with
		// COS_OK.
		for (feature_sample *s = e->sample; s && !keep && results; s = s->next) {
			_COSAPI_FPRecord *record = nullptr;
			if (sampleRecord(*device, s, &record) != SampleRead::Record)
				continue;
			for (size_t i = 0; i < count && !keep; ++i) {
				COSRet ret = FingerDevice::isFingerIdentical(&results[i].record, record);
				KVLOG("verifyResult %zd and tempRecord isFingerIdentical return %s", i,
				      retName(ret));
				keep = ret == COS_OK;
			}
			FingerDevice::freeFPRecord(record);
		}
		if (keep) {
			link = &e->next;
		} else {
			*link = e->next;
			// Cleared so that the freed entry no longer links into the rest of the list.
			e->next = nullptr;
			bio_sto_free_feature_info(e);
		}
	}
	*out = head;
	KVLOG_LEAVE(COS_OK);
	return COS_OK;
}

COSRet kvbio_db_delete_range(bio_dev *dev, int uid, int first, int last)
{
	KVLOG_ENTER();
	if (!dev)
		return COS_ARGUMENTBAD;
	Db db;
	COSRet ret = COS_OK;
	// Any non-zero answer from the framework becomes a storage error.
	if (!db.get() || bio_sto_clean_feature_info(db.get(), uid, dev->bioinfo.biotype,
						    dev->device_name, first, last) != 0)
		ret = COS_DEV_STORAGE_ERROR;
	KVLOG_LEAVE(ret);
	return ret;
}

COSRet kvbio_db_count_user(bio_dev *dev, int uid, size_t *count)
{
	if (!dev || !count)
		return COS_ARGUMENTBAD;
	Db db;
	if (!db.readable())
		return COS_DEV_STORAGE_ERROR;
	// The count is the number of entries the reader returns for uid.
	InfoList entries(readEntries(db.get(), dev, uid, 0, -1));
	size_t n = 0;
	for (feature_info *e = entries.get(); e; e = e->next)
		++n;
	*count = n;
	return COS_OK;
}

COSRet kvbio_sync_invalid_db(bio_dev *dev)
{
	KVLOG_ENTER();
	FingerDevice *device = nullptr;
	DeviceList onDevice;
	bool skip = false;
	COSRet ret = startSync(dev, device, onDevice, skip);
	if (ret != COS_OK || skip) {
		KVLOG_LEAVE(ret);
		return ret;
	}
	Db db;
	if (!db.readable()) {
		KVLOG_LEAVE(COS_DEV_STORAGE_ERROR);
		return COS_DEV_STORAGE_ERROR;
	}
	/* Every owner of an entry of this driver, as the database knows them. */
	InfoList entries(readEntries(db.get(), dev, -1, 0, -1));
	for (feature_info *e = entries.get(); e; e = e->next) {
		// Entries that match a device record stay, and Gone entries are removed by their single
		// index.
		EntryState state = entryState(*device, e, onDevice.records, onDevice.count);
		if (state == EntryState::OnDevice)
			continue;
		/* Bytes that are no sample of ours say nothing about the device:
		 * the entry stays for its owner to see and remove. */
		if (state == EntryState::Unreadable) {
			KVLOG("keep unreadable info, uid=%d, index=%d", e->uid, e->index);
			continue;
		}
		bio_sto_clean_feature_info(db.get(), e->uid, dev->bioinfo.biotype, dev->device_name,
					   e->index, e->index);
		KVLOG("remove invalid info, uid=%d, index=%d", e->uid, e->index);
	}
	KVLOG_LEAVE(COS_OK);
	return COS_OK;
}

COSRet kvbio_sync_invalid_device_record(bio_dev *dev)
{
	KVLOG_ENTER();
	FingerDevice *device = nullptr;
	DeviceList onDevice;
	bool skip = false;
	COSRet ret = startSync(dev, device, onDevice, skip);
	if (ret != COS_OK || skip) {
		KVLOG_LEAVE(ret);
		return ret;
	}
	InfoList entries;
	{
		Db db;
		/* Without a readable database every record would look unreferenced. */
		if (!db.readable()) {
			KVLOG_LEAVE(COS_DEV_STORAGE_ERROR);
			return COS_DEV_STORAGE_ERROR;
		}
		entries.reset(readEntries(db.get(), dev, -1, 0, -1));
	}
	// Each record is checked alone against every entry, so each entry's samples are decoded once
	// per device record.
	for (size_t i = 0; i < onDevice.count; ++i) {
		/* An entry that cannot be read may be the one that refers to
		 * this record: only records that every entry disowns go. */
		bool keep = false;
		for (feature_info *e = entries.get(); e && !keep; e = e->next) {
			EntryState state = entryState(*device, e, &onDevice.records[i], 1);
			if (state == EntryState::Unreadable)
				KVLOG("keep device record %zd: unreadable info, uid=%d, index=%d", i,
				      e->uid, e->index);
			keep = state != EntryState::Gone;
		}
		if (keep)
			continue;
		// The first failed deletion ends the pass with its code, and records deleted before it
		// stay deleted.
		ret = device->deleteFPList(&onDevice.records[i], 1);
		if (ret != COS_OK) {
			KVLOG_LEAVE(ret);
			return ret;
		}
		KVLOG("delete invalid device record: fpList[%zd].dataType = %d", i,
		      onDevice.records[i].kind);
		if (onDevice.records[i].kind == COSAPI_FPDATA_INDEX)
			KVLOG("delete invalid device record: fpList[%zd].data.fingerIndex = %zd", i,
			      static_cast<size_t>(onDevice.records[i].index));
	}
	KVLOG_LEAVE(COS_OK);
	return COS_OK;
}
