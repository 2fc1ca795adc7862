/*
 * Tests the data blob helpers and the SDCP handshake and reconnect records built from them. A blob
 * holds a data pointer and a size: New makes an empty one, Set replaces its bytes, Clear empties
 * it again, and Free releases it and nulls the caller's pointer. Each record's _New takes (data,
 * size) pairs and fills blob1, blob2 and so on in argument order. Its _Free releases the blobs in
 * that order and then the record, stopping at the first one that is missing. A zero size, a null
 * data pointer or a null out-pointer is refused with kArgumentBad before anything is allocated or
 * written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"

namespace {

constexpr COSRet kOK = 0;
constexpr COSRet kArgumentBad = 0x80000002;

std::string textOf(const _COSAPI_DATA_BLOB *blob)
{
	// Reads exactly size bytes, so the blob needs no terminating NUL; blob itself must not be
	// null.
	return std::string(reinterpret_cast<const char *>(blob->data), blob->size);
}

const unsigned char *bytes(const char *text)
{
	// Sizes passed alongside these strings exclude the NUL: "first" goes in with 5.
	return reinterpret_cast<const unsigned char *>(text);
}

TEST(DataBlob, Lifecycle)
{
	// A null out-pointer is refused; a new blob starts empty, with data null and size 0.
	EXPECT_EQ(COSAPI_DataBlob_New(nullptr), kArgumentBad);
	_COSAPI_DATA_BLOB *blob = nullptr;
	ASSERT_EQ(COSAPI_DataBlob_New(&blob), kOK);
	ASSERT_NE(blob, nullptr);
	EXPECT_EQ(blob->data, nullptr);
	EXPECT_EQ(blob->size, 0u);

	ASSERT_EQ(COSAPI_DataBlob_Set(blob, bytes("first"), 5), kOK);
	EXPECT_EQ(textOf(blob), "first");
	ASSERT_EQ(COSAPI_DataBlob_Set(blob, bytes("second"), 6), kOK);
	EXPECT_EQ(textOf(blob), "second");

	/* Refused sets keep the old bytes. */
	EXPECT_EQ(COSAPI_DataBlob_Set(blob, bytes("x"), 0), kArgumentBad);
	// A zero size, null data or a null blob is each refused, and the blob still holds "second".
	EXPECT_EQ(COSAPI_DataBlob_Set(blob, nullptr, 3), kArgumentBad);
	EXPECT_EQ(COSAPI_DataBlob_Set(nullptr, bytes("x"), 1), kArgumentBad);
	EXPECT_EQ(textOf(blob), "second");

	// Clear returns the blob to the empty state of a new one, and it stays usable, as the Set that
	// follows shows.
	ASSERT_EQ(COSAPI_DataBlob_Clear(blob), kOK);
	EXPECT_EQ(blob->data, nullptr);
	EXPECT_EQ(blob->size, 0u);
	EXPECT_EQ(COSAPI_DataBlob_Clear(nullptr), kArgumentBad);

	ASSERT_EQ(COSAPI_DataBlob_Set(blob, bytes("third"), 5), kOK);
	// Free nulls the caller's pointer, so a second Free through it is refused rather than
	// releasing the blob twice.
	ASSERT_EQ(COSAPI_DataBlob_Free(&blob), kOK);
	EXPECT_EQ(blob, nullptr);
	EXPECT_EQ(COSAPI_DataBlob_Free(&blob), kArgumentBad);
	EXPECT_EQ(COSAPI_DataBlob_Free(nullptr), kArgumentBad);
}

TEST(Handshake, RecordsHoldCopiesInArgumentOrder)
{
	_COSAPI_SDCP_Handshake_Host *host = nullptr;
	ASSERT_EQ(COSAPI_SDCP_Handshake_Host_New(bytes("nonce"), 5, bytes("key"), 3, &host), kOK);
	EXPECT_EQ(textOf(host->blob1), "nonce");
	EXPECT_EQ(textOf(host->blob2), "key");
	ASSERT_EQ(COSAPI_SDCP_Handshake_Host_Free(&host), kOK);
	EXPECT_EQ(host, nullptr);
	EXPECT_EQ(COSAPI_SDCP_Handshake_Host_Free(&host), kArgumentBad);

	// Ten strings of different lengths and contents, so any swapped pair of arguments shows up as
	// a mismatch on a named blob.
	const char *t[10] = { "a", "bb", "ccc", "dddd", "e", "ff", "g", "hh", "iii", "j" };
	_COSAPI_SDCP_Handshake_Device *device = nullptr;
	ASSERT_EQ(COSAPI_SDCP_Handshake_Device_New(bytes(t[0]), 1, bytes(t[1]), 2, bytes(t[2]), 3,
						   bytes(t[3]), 4, bytes(t[4]), 1, bytes(t[5]), 2,
						   bytes(t[6]), 1, bytes(t[7]), 2, bytes(t[8]), 3,
						   bytes(t[9]), 1, &device),
		  kOK);
	_COSAPI_DATA_BLOB *blobs[10] = { device->blob1, device->blob2, device->blob3,
					 device->blob4, device->blob5, device->blob6,
					 device->blob7, device->blob8, device->blob9,
					 device->blob10 };
	for (int i = 0; i < 10; ++i)
		EXPECT_EQ(textOf(blobs[i]), t[i]) << "blob " << i + 1;
	ASSERT_EQ(COSAPI_SDCP_Handshake_Device_Free(&device), kOK);
	EXPECT_EQ(device, nullptr);

	_COSAPI_SDCP_Reconnect_Host *rhost = nullptr;
	ASSERT_EQ(COSAPI_SDCP_Reconnect_Host_New(bytes("r"), 1, &rhost), kOK);
	EXPECT_EQ(textOf(rhost->blob1), "r");
	ASSERT_EQ(COSAPI_SDCP_Reconnect_Host_Free(&rhost), kOK);
	_COSAPI_SDCP_Reconnect_Device *rdevice = nullptr;
	ASSERT_EQ(COSAPI_SDCP_Reconnect_Device_New(bytes("rd"), 2, &rdevice), kOK);
	EXPECT_EQ(textOf(rdevice->blob1), "rd");
	ASSERT_EQ(COSAPI_SDCP_Reconnect_Device_Free(&rdevice), kOK);
	EXPECT_EQ(rdevice, nullptr);
}

TEST(Handshake, BadArgumentsAllocateNothing)
{
	auto *const untouched = reinterpret_cast<_COSAPI_SDCP_Handshake_Device *>(0x10);
	_COSAPI_SDCP_Handshake_Device *device = untouched;
	const unsigned char *d = bytes("z");
	/* The ninth size is 0. */
	EXPECT_EQ(COSAPI_SDCP_Handshake_Device_New(d, 1, d, 1, d, 1, d, 1, d, 1, d, 1, d, 1, d, 1,
						   d, 0, d, 1, &device),
		  kArgumentBad);
	EXPECT_EQ(device, untouched);
	/* The last data pointer is null. */
	EXPECT_EQ(COSAPI_SDCP_Handshake_Device_New(d, 1, d, 1, d, 1, d, 1, d, 1, d, 1, d, 1, d, 1,
						   d, 1, nullptr, 1, &device),
		  kArgumentBad);
	EXPECT_EQ(device, untouched);
	// A null out-pointer is refused as well.
	EXPECT_EQ(COSAPI_SDCP_Handshake_Device_New(d, 1, d, 1, d, 1, d, 1, d, 1, d, 1, d, 1, d, 1,
						   d, 1, d, 1, nullptr),
		  kArgumentBad);

	_COSAPI_SDCP_Handshake_Host *host = nullptr;
	// The host's second size is 0, so host stays null.
	EXPECT_EQ(COSAPI_SDCP_Handshake_Host_New(d, 1, d, 0, &host), kArgumentBad);
	EXPECT_EQ(host, nullptr);
	_COSAPI_SDCP_Reconnect_Host *rhost = nullptr;
	EXPECT_EQ(COSAPI_SDCP_Reconnect_Host_New(nullptr, 1, &rhost), kArgumentBad);
	EXPECT_EQ(COSAPI_SDCP_Reconnect_Host_New(d, 1, nullptr), kArgumentBad);
	_COSAPI_SDCP_Reconnect_Device *rdevice = nullptr;
	EXPECT_EQ(COSAPI_SDCP_Reconnect_Device_New(d, 0, &rdevice), kArgumentBad);
	EXPECT_EQ(rdevice, nullptr);

	EXPECT_EQ(COSAPI_SDCP_Handshake_Host_Free(nullptr), kArgumentBad);
	// rdevice is still null here, so freeing through it is refused.
	EXPECT_EQ(COSAPI_SDCP_Reconnect_Device_Free(&rdevice), kArgumentBad);
}

TEST(Handshake, FreeStopsAtAMissingBlob)
{
	_COSAPI_SDCP_Handshake_Host *host = nullptr;
	ASSERT_EQ(COSAPI_SDCP_Handshake_Host_New(bytes("a"), 1, bytes("b"), 1, &host), kOK);
	// Both blobs are kept in locals so they can be put back after the failing frees.
	_COSAPI_DATA_BLOB *second = host->blob2;
	host->blob2 = nullptr;
	_COSAPI_DATA_BLOB *first = host->blob1;
	host->blob1 = nullptr;
	/* The first blob is missing: nothing is freed, the record stays. */
	EXPECT_EQ(COSAPI_SDCP_Handshake_Host_Free(&host), kArgumentBad);
	ASSERT_NE(host, nullptr);

	/* The second is missing: the first is freed, the record stays. */
	host->blob1 = first;
	// blob1 is freed and set to null inside the record, then the missing blob2 stops the free and
	// the record stays allocated.
	EXPECT_EQ(COSAPI_SDCP_Handshake_Host_Free(&host), kArgumentBad);
	ASSERT_NE(host, nullptr);
	EXPECT_EQ(host->blob1, nullptr);

	host->blob1 = nullptr;
	// A fresh empty blob fills blob1; the free now succeeds with one empty and one full blob.
	ASSERT_EQ(COSAPI_DataBlob_New(&host->blob1), kOK);
	host->blob2 = second;
	ASSERT_EQ(COSAPI_SDCP_Handshake_Host_Free(&host), kOK);
	EXPECT_EQ(host, nullptr);
}

} /* namespace */
