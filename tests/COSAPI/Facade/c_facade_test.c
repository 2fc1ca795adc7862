/* The facade's records and flat functions from a C program. */
#include <stdio.h>
#include <string.h>

#include "COSAPI/COSAPI.h"

static int failures;

static void expect_u32(unsigned long got, unsigned long want, const char *what)
{
	if (got != want) {
		fprintf(stderr, "%s: got 0x%lx, want 0x%lx\n", what, got, want);
		failures++;
	}
}

int main(void)
{
	_COSAPI_FPRecord *records = NULL;
	_COSAPI_COSTYPE costypes[4];
	_DEV_DEVTYPE devType = 0;
	_COSAPI_DATA_BLOB *blob = NULL;
	size_t count = 4;
	const unsigned char bytes[3] = { 1, 2, 3 };
	_COSAPI_DevInfo info;
	_COSAPIContext context;

	expect_u32(COSAPI_NewFPRecord(2, &records), 0, "new records");
	expect_u32(COSAPI_InitFPRecord_Data(&records[0], bytes, 3), 0, "data record");
	expect_u32(records[0].kind, COSAPI_FPDATA_DATA, "data kind");
	expect_u32(records[0].data[2], 3, "data bytes");
	expect_u32(COSAPI_InitFPRecord_Index(&records[1], 5), 0, "index record");
	expect_u32(records[1].index, 5, "index");
	COSAPI_DeleteFPRecord(records, 2);

	expect_u32(COSAPI_COSTypesFromDevType(64, costypes, &count), 0, "type list");
	expect_u32(count, 3, "type count");
	expect_u32((unsigned long)costypes[1], 123, "second type");
	expect_u32(COSAPI_DevTypeFromCOSType(76, &devType), 0, "device kind");
	expect_u32((unsigned long)devType, 65, "kind of 76");

	expect_u32(COSAPI_DataBlob_New(&blob), 0, "blob");
	expect_u32(COSAPI_DataBlob_Set(blob, bytes, 3), 0, "blob set");
	expect_u32(COSAPI_DataBlob_Free(&blob), 0, "blob free");

	memset(&context, 0, sizeof(context));
	context.costype = 129;
	expect_u32(COSAPI_GetDeviceInfo(&context, NULL, COSAPI_DEVINFO_COSTYPE, &info), 0x8000000C,
		   "no bundle");
	expect_u32(info.cosType, 129, "type byte");
	expect_u32(COSAPI_AbortFP(NULL, NULL), 0x80000002, "no connection");

	return failures ? 1 : 0;
}
