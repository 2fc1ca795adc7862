/* Owned byte strings and the secure-connection handshake records built
 * from them. */
#include <array>
#include <cstring>
#include <new>

#include "COSAPI/COSAPI.h"

namespace {

// A caller's data pointer and byte count for one blob; COSAPI_DataBlob_Set copies the bytes, so
// the pointer need only live for the build call.
struct BlobSource {
	const unsigned char *data;
	uint64_t size;
};

/* The blob fields of each handshake record, in argument order. */
std::array<_COSAPI_DATA_BLOB **, 2> blobsOf(_COSAPI_SDCP_Handshake_Host &r)
{
	return { &r.blob1, &r.blob2 };
}

// Returns the addresses of the fields rather than their values, so the callers can allocate into,
// free and null the record's own slots.
std::array<_COSAPI_DATA_BLOB **, 10> blobsOf(_COSAPI_SDCP_Handshake_Device &r)
{
	return { &r.blob1, &r.blob2, &r.blob3, &r.blob4, &r.blob5,
		 &r.blob6, &r.blob7, &r.blob8, &r.blob9, &r.blob10 };
}

std::array<_COSAPI_DATA_BLOB **, 1> blobsOf(_COSAPI_SDCP_Reconnect_Host &r)
{
	return { &r.blob1 };
}

std::array<_COSAPI_DATA_BLOB **, 1> blobsOf(_COSAPI_SDCP_Reconnect_Device &r)
{
	return { &r.blob1 };
}

/* One blob per source, in order. Nothing is allocated unless every source
 * is usable; a failure frees what was built and leaves *out alone. */
template<class Record, size_t N>
COSRet buildRecord(const std::array<BlobSource, N> &sources, Record **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	// Every source is checked before anything is allocated, so a bad fifth pair of the ten-pair
	// form returns COS_ARGUMENTBAD with no memory touched.
	for (const BlobSource &source : sources) {
		if (!source.data || source.size == 0)
			return COS_ARGUMENTBAD;
	}
	// The () value-initialises the record, so every blob pointer starts null; the cleanup below
	// relies on that to tell built slots from untouched ones.
	Record *record = new (std::nothrow) Record();
	if (!record)
		return COS_HOST_MEMORY;

	auto slots = blobsOf(*record);
	// Ties the number of sources to the number of blob fields at compile time.
	static_assert(std::tuple_size<decltype(slots)>::value == N, "one source per blob");
	COSRet ret = COS_OK;
	// Stops at the first failure: if the third Set fails, slots 1 to 3 hold blobs, the third still
	// empty, and slots 4 onward stay null.
	for (size_t i = 0; i < N && ret == COS_OK; ++i) {
		ret = COSAPI_DataBlob_New(slots[i]);
		if (ret == COS_OK)
			ret = COSAPI_DataBlob_Set(*slots[i], sources[i].data, sources[i].size);
	}
	if (ret != COS_OK) {
		for (_COSAPI_DATA_BLOB **slot : slots) {
			// Freeing a null slot would give COS_ARGUMENTBAD, so only built slots are freed,
			// including the one whose Set failed.
			if (*slot)
				COSAPI_DataBlob_Free(slot);
		}
		delete record;
		return ret;
	}
	*out = record;
	return COS_OK;
}

/* Frees the blobs in order; a missing one ends the call and the rest stays. */
template<class Record>
COSRet freeRecord(Record **record)
{
	if (!record || !*record)
		return COS_ARGUMENTBAD;
	for (_COSAPI_DATA_BLOB **slot : blobsOf(**record)) {
		COSRet ret = COSAPI_DataBlob_Free(slot);
		// An error here leaves the earlier blobs freed and their slots null, while the record
		// itself stays allocated.
		if (ret != COS_OK)
			return ret;
	}
	delete *record;
	*record = nullptr;
	return COS_OK;
}

} /* namespace */

extern "C" {

COSRet COSAPI_DataBlob_New(_COSAPI_DATA_BLOB **blob)
{
	if (!blob)
		return COS_ARGUMENTBAD;
	*blob = new (std::nothrow) _COSAPI_DATA_BLOB();
	// The () zero-fills the new blob, so it starts with null data and size 0.
	return *blob ? COS_OK : COS_HOST_MEMORY;
}

COSRet COSAPI_DataBlob_Set(_COSAPI_DATA_BLOB *blob, const unsigned char *data, uint64_t size)
{
	if (!blob || !data || size == 0)
		return COS_ARGUMENTBAD;
	// A request the allocator cannot meet makes the nothrow form return null, which gives
	// COS_HOST_MEMORY with the blob unchanged.
	unsigned char *bytes = new (std::nothrow) unsigned char[size];
	if (!bytes)
		return COS_HOST_MEMORY;
	std::memcpy(bytes, data, size);
	// The old bytes go only after the copy is in place; delete[] on a fresh blob's null data does
	// nothing.
	delete[] blob->data;
	blob->data = bytes;
	blob->size = size;
	return COS_OK;
}

COSRet COSAPI_DataBlob_Clear(_COSAPI_DATA_BLOB *blob)
{
	if (!blob)
		return COS_ARGUMENTBAD;
	delete[] blob->data;
	blob->data = nullptr;
	blob->size = 0;
	return COS_OK;
}

COSRet COSAPI_DataBlob_Free(_COSAPI_DATA_BLOB **blob)
{
	if (!blob || !*blob)
		return COS_ARGUMENTBAD;
	// *blob is known to be non-null here, so Clear cannot fail and its result is not needed.
	COSAPI_DataBlob_Clear(*blob);
	delete *blob;
	*blob = nullptr;
	return COS_OK;
}

COSRet COSAPI_SDCP_Handshake_Host_New(const unsigned char *data1, uint64_t size1,
				      const unsigned char *data2, uint64_t size2,
				      _COSAPI_SDCP_Handshake_Host **record)
{
	// The outer braces build the std::array and the inner ones each BlobSource, in argument order.
	return buildRecord(std::array<BlobSource, 2>{ { { data1, size1 }, { data2, size2 } } },
			   record);
}

COSRet COSAPI_SDCP_Handshake_Device_New(
	const unsigned char *data1, uint64_t size1, const unsigned char *data2, uint64_t size2,
	const unsigned char *data3, uint64_t size3, const unsigned char *data4, uint64_t size4,
	const unsigned char *data5, uint64_t size5, const unsigned char *data6, uint64_t size6,
	const unsigned char *data7, uint64_t size7, const unsigned char *data8, uint64_t size8,
	const unsigned char *data9, uint64_t size9, const unsigned char *data10, uint64_t size10,
	_COSAPI_SDCP_Handshake_Device **record)
{
	return buildRecord(std::array<BlobSource, 10>{ { { data1, size1 },
							  { data2, size2 },
							  { data3, size3 },
							  { data4, size4 },
							  { data5, size5 },
							  { data6, size6 },
							  { data7, size7 },
							  { data8, size8 },
							  { data9, size9 },
							  { data10, size10 } } },
			   record);
}

COSRet COSAPI_SDCP_Reconnect_Host_New(const unsigned char *data, uint64_t size,
				      _COSAPI_SDCP_Reconnect_Host **record)
{
	return buildRecord(std::array<BlobSource, 1>{ { { data, size } } }, record);
}

COSRet COSAPI_SDCP_Reconnect_Device_New(const unsigned char *data, uint64_t size,
					_COSAPI_SDCP_Reconnect_Device **record)
{
	return buildRecord(std::array<BlobSource, 1>{ { { data, size } } }, record);
}

COSRet COSAPI_SDCP_Handshake_Host_Free(_COSAPI_SDCP_Handshake_Host **record)
{
	return freeRecord(record);
}

COSRet COSAPI_SDCP_Handshake_Device_Free(_COSAPI_SDCP_Handshake_Device **record)
{
	return freeRecord(record);
}

COSRet COSAPI_SDCP_Reconnect_Host_Free(_COSAPI_SDCP_Reconnect_Host **record)
{
	return freeRecord(record);
}

COSRet COSAPI_SDCP_Reconnect_Device_Free(_COSAPI_SDCP_Reconnect_Device **record)
{
	return freeRecord(record);
}

} /* extern "C" */
