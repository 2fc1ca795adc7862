/* Feature samples in the framework's database: one base64 record per
 * enrolled finger, tying a user's finger to a device record. */
#ifndef KVBIO_DATABASE_H
#define KVBIO_DATABASE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"
#include "kvbio_framework.h"

/* The stored record: marker, device word, serial, type, length, data. */
constexpr size_t KV_FEATURE_DATA_SIZE = 30765;
constexpr size_t KV_FEATURE_PAYLOAD_SIZE = 30720;
constexpr size_t KV_FEATURE_SERIAL_SIZE = 32;
constexpr uint32_t KV_FEATURE_MARKER = 1;

struct KvFeatureData {
	uint32_t marker = 0;
	uint32_t deviceWord = 0;
	unsigned char serial[KV_FEATURE_SERIAL_SIZE] = {};
	uint8_t type = 0;
	uint32_t length = 0;
	const unsigned char *data = nullptr; /* points into the decoded bytes */
};

COSRet kvbio_encode_feature(const _COSAPI_DevInfo &info, const _COSAPI_FPRecord &record,
			    unsigned char (&out)[KV_FEATURE_DATA_SIZE]);
/* Decodes a sample's base64 text into bytes and their fields. Refused with
 * IN_DATA_INVALID: a text that is empty, not whole groups of four, not
 * base64 or longer than a record's; a record whose marker is not 1, whose
 * type is neither an index nor a template, or whose length is not 4 for an
 * index, not 1 to the payload size for a template, or past the bytes. */
COSRet kvbio_decode_feature(const char *text, unsigned char (&bytes)[KV_FEATURE_DATA_SIZE],
			    KvFeatureData &out);

COSRet kvbio_record_2_feature_info(bio_dev *dev, int uid, int index, const char *name,
				   const _COSAPI_FPRecord *record, feature_info **out);
COSRet kvbio_db_write(bio_dev *dev, int uid, int index, const char *name,
		      const _COSAPI_FPRecord *record);
COSRet kvbio_db_read_range(bio_dev *dev, int uid, int first, int last, _COSAPI_FPRecord **list,
			   size_t *count);
COSRet kvbio_db_read_single(bio_dev *dev, int uid, int index, _COSAPI_FPRecord **list,
			    size_t *count);
COSRet kvbio_db_read_infolist(bio_dev *dev, int uid, int first, int last, feature_info **out);
COSRet kvbio_db_read_infolist_from_verify_result(bio_dev *dev, int uid, int first, int last,
						 const _COSAPI_VerifyFPResult *results,
						 size_t count, feature_info **out);
COSRet kvbio_db_delete_range(bio_dev *dev, int uid, int first, int last);
/* Number of the user's entries of this driver. */
COSRet kvbio_db_count_user(bio_dev *dev, int uid, size_t *count);
COSRet kvbio_sync_invalid_db(bio_dev *dev);
COSRet kvbio_sync_invalid_device_record(bio_dev *dev);

#endif
