/*
 * Module-style FE key built on FEKeyFPAPI. Commands carry no text. The key reports fingers and
 * match results as fixed-size entries, which become data records. Templates are exported and
 * imported whole. entries() serves both the finger list and the verify results by stepping through
 * the caller's array with a stride. The sensor image comes as a header holding a chunk count,
 * followed by chunk reads written straight into the caller's buffer.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_ModuleKey.h"

#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/KeyApdu/KeyWire.h"

using namespace cosapi::keywire;

namespace {

/* The record at position i of an array whose elements are stride bytes
 * apart and begin with a _COSAPI_FPRecord. */
_COSAPI_FPRecord *recordAt(_COSAPI_FPRecord *first, size_t stride, size_t i)
{
	// first points at the record member of element 0, so adding stride * i reaches the same member
	// of element i wherever it sits in the struct.
	return reinterpret_cast<_COSAPI_FPRecord *>(reinterpret_cast<unsigned char *>(first) +
						    stride * i);
}

} /* namespace */

FPAPI_ModuleKey::FPAPI_ModuleKey(BaseAPIEx_HIDKey *transport) : FEKeyFPAPI(transport)
{
}

FPAPI_ModuleKey::~FPAPI_ModuleKey() = default;

// Reads entries with instruction ins and P1 p1. With null records it is a size query that sets
// count to the number of whole entries.
COSRet FPAPI_ModuleKey::entries(void *handle, void *context, unsigned char p1, unsigned char ins,
				_COSAPI_FPRecord *records, size_t stride, size_t *count)
{
	Bytes reply;
	COSRet ret = link_.transact(handle, ctxOf(context), KeyApdu::le(kFeCla, ins, p1, 0x00, 0),
				    &reply);
	if (ret != COS_OK)
		return ret;
	/* Bytes past the last whole entry are ignored. */
	const size_t n = reply.size() / kModuleKeyEntry;
	if (!records) {
		*count = n;
		return COS_OK;
	}
	if (*count < n) {
		/* The data records within the caller's capacity give up their
		 * bytes; no entry is handed out. */
		for (size_t i = 0; i < *count; ++i) {
			_COSAPI_FPRecord *record = recordAt(records, stride, i);
			if (record->kind == COSAPI_FPDATA_DATA)
				COSAPI_FreeFPRecord(record);
		}
		*count = n;
		return COS_BUFFER_TOO_SMALL;
	}
	// A failed initialisation returns at entry i with count unchanged; entries before i stay
	// filled.
	for (size_t i = 0; i < n; ++i) {
		ret = COSAPI_InitFPRecord_Data(recordAt(records, stride, i),
					       reply.data() + i * kModuleKeyEntry, kModuleKeyEntry);
		if (ret != COS_OK)
			return ret;
	}
	*count = n;
	return COS_OK;
}

COSRet FPAPI_ModuleKey::enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *)
{
	// Unlike the text-carrying FE key, enrol sends no data, and the message argument is not used.
	return startEnroll(handle, context, KeyApdu::le(kFeCla, kFeEnroll, 0, 0, 0));
}

COSRet FPAPI_ModuleKey::getEnrollFPState(void *handle, void *context,
					 const _COSAPI_GetFPStatusParam *,
					 _COSAPI_FPRecord *record)
{
	// The enrolment poll asks for one byte, while the verify poll below asks with Le 0.
	return enrollState(handle, context, KeyApdu::le(kFeCla, kFeState, 0, 0, 1), record);
}

COSRet FPAPI_ModuleKey::verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *)
{
	return command(handle, context, KeyApdu::le(kFeCla, kFeVerify, 0, 0, 0));
}

COSRet FPAPI_ModuleKey::getVerifyFPState(void *handle, void *context,
					 const _COSAPI_GetFPStatusParam *,
					 _COSAPI_VerifyFPResult *results, size_t *count)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	// The match list is read only once the state maps to OK; any other state, still running or
	// failed, is returned as is.
	ret = pollState(handle, ctxOf(context), KeyApdu::le(kFeCla, kFeState, 0, 0, 0));
	if (ret != COS_OK)
		return ret;
	// Null results makes this a size query. Otherwise entries fills the record member of each
	// result, stepping one whole result at a time.
	return entries(handle, context, kFeMatchListP1, kFeState,
		       results ? &results->record : nullptr, sizeof(_COSAPI_VerifyFPResult), count);
}

COSRet FPAPI_ModuleKey::abortFP(void *handle, void *context)
{
	// Abort uses this key's own instruction, kFeModuleAbort, not the FE key's kFeAbort.
	return command(handle, context, KeyApdu::le(kFeCla, kFeModuleAbort, 0, 0, 0));
}

COSRet FPAPI_ModuleKey::getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
				  size_t *count)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	return entries(handle, context, kFeListP1, kFeList, records, sizeof(_COSAPI_FPRecord),
		       count);
}

COSRet FPAPI_ModuleKey::deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
				 size_t count)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// Null records deletes all fingers, and count is ignored.
	if (!records)
		return link_.transact(handle, ctxOf(context),
				      KeyApdu::le(kFeCla, kFeDelete, 0, 0, 0), nullptr);
	/* P2 = slot + 1 and the data byte = slot: slots above 254 cannot be
	 * named. */
	if (count != 1 || records[0].kind != COSAPI_FPDATA_INDEX ||
	    records[0].index > kMaxDeleteSlot)
		return COS_ARGUMENTBAD;
	// Exactly one index record per call. Example: slot 7 is sent with P2 8 and the single data
	// byte 7.
	const unsigned char slot = static_cast<unsigned char>(records[0].index);
	return link_.transact(handle, ctxOf(context),
			      KeyApdu::data(kFeCla, kFeDelete, kFeDeleteOneP1,
					    static_cast<uint8_t>(slot + 1), &slot, 1),
			      nullptr);
}

// Shared by both template exports, with ins choosing which one. Null data asks only for the size,
// but the template is still read from the key.
COSRet FPAPI_ModuleKey::exportTemplate(void *handle, void *context, unsigned char ins,
				       unsigned char *data, size_t *length)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	Bytes reply;
	ret = link_.transact(handle, ctxOf(context), KeyApdu::le(kFeCla, ins, 0, 0, 0), &reply);
	if (ret != COS_OK)
		return ret;
	if (!data) {
		*length = reply.size();
		return COS_OK;
	}
	// length is unchanged on BUFFER_TOO_SMALL and the reply is dropped, so a retry sends the
	// command again.
	if (*length < reply.size())
		return COS_BUFFER_TOO_SMALL;
	if (!reply.empty())
		std::memcpy(data, reply.data(), reply.size());
	*length = reply.size();
	return COS_OK;
}

COSRet FPAPI_ModuleKey::importTemplate(void *handle, void *context, unsigned char ins,
				       const unsigned char *data, size_t length)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// A null data pointer is refused even when length is 0.
	if (!data)
		return COS_ARGUMENTBAD;
	/* The encoder refuses an Lc that does not fit two bytes
	 * (DATA_LEN_ERROR) before anything is sent. */
	return link_.transact(handle, ctxOf(context), KeyApdu::data(kFeCla, ins, 0, 0, data, length),
			      nullptr);
}

COSRet FPAPI_ModuleKey::getEnrollFPData(void *handle, void *context, unsigned char *data,
					size_t *length)
{
	return exportTemplate(handle, context, kFeExportData, data, length);
}

COSRet FPAPI_ModuleKey::getEnrollFPModule(void *handle, void *context, unsigned char *data,
					  size_t *length)
{
	return exportTemplate(handle, context, kFeExportModule, data, length);
}

COSRet FPAPI_ModuleKey::importFPData(void *handle, void *context, const unsigned char *data,
				     size_t length)
{
	return importTemplate(handle, context, kFeImportData, data, length);
}

COSRet FPAPI_ModuleKey::importFPModule(void *handle, void *context, const unsigned char *data,
				       size_t length)
{
	return importTemplate(handle, context, kFeImportModule, data, length);
}

COSRet FPAPI_ModuleKey::enrollImage(void *handle, void *context)
{
	// Sends the image-start instruction and does not read any reply.
	return command(handle, context, KeyApdu::le(kFeCla, kFeImageStart, 0, 0, 0));
}

COSRet FPAPI_ModuleKey::getSensorImage(void *handle, void *context, unsigned char kind,
				       unsigned char *image, size_t *length)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// The kind is checked before length, so a wrong kind with a null length returns NOT_SUPPORTED.
	if (kind != 1)
		return COS_NOT_SUPPORTED;
	if (!length)
		return COS_ARGUMENTBAD;
	Bytes header;
	ret = link_.transact(handle, ctxOf(context), KeyApdu::le(kFeCla, kFeModuleImage, 0, 0, 0),
			     &header);
	if (ret != COS_OK)
		return ret;
	if (header.empty())
		return COS_RECEIVE_DATA_INVALID;
	// The first header byte is the chunk count; 0 chunks gives an image of length 0.
	const size_t chunks = header[0];
	size_t position = 0;
	// Unlike FPAPI_Key, this read has no per-chunk size limit and no staging buffer: chunks go
	// straight into the caller's memory.
	for (size_t i = 0; i < chunks; ++i) {
		Bytes chunk;
		ret = link_.transact(handle, ctxOf(context),
				     KeyApdu::le(kFeCla, kFeModuleImage, kFeImageChunkP1,
						 static_cast<uint8_t>(i), 0),
				     &chunk);
		if (ret != COS_OK)
			return ret;
		// A null image is a size query, but every chunk is still read so their sizes can be
		// summed.
		if (image) {
			// Ordered so no addition can overflow. On failure, length becomes the bytes needed so
			// far, not the full image size. Example: a 100-byte buffer and 60-byte chunks fail on
			// the second chunk with length 120, and the first 60 bytes stay written.
			if (chunk.size() > *length || position > *length - chunk.size()) {
				*length = position + chunk.size();
				return COS_BUFFER_TOO_SMALL;
			}
			if (!chunk.empty())
				std::memcpy(image + position, chunk.data(), chunk.size());
		}
		position += chunk.size();
	}
	*length = position;
	return COS_OK;
}
