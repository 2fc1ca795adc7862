/* The facade's records and flat functions from a C program. */
#include <stddef.h>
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

	/* The records' layout and the request flags are the interface a
	 * separately built caller relies on (x86-64 alignment). */
	expect_u32(offsetof(_COSAPI_FPRecord, index), 8, "record index");
	expect_u32(offsetof(_COSAPI_FPRecord, length), 16, "record length");
	expect_u32(offsetof(_COSAPI_EnrollFPMessage, count), 24, "enrol count");
	expect_u32(offsetof(_COSAPI_EnrollFPMessage, flagA), 32, "enrol flag A");
	expect_u32(offsetof(_COSAPI_EnrollFPMessage, flagC), 34, "enrol flag C");
	expect_u32(offsetof(_COSAPI_VerifyFPMessage, list.count), 16, "verify list count");
	expect_u32(offsetof(_COSAPI_VerifyFPMessage, param), 32, "verify parameter");
	expect_u32(offsetof(_COSAPI_VerifyFPResult, value), 24, "result value");
	expect_u32(offsetof(_COSAPI_ENUM_ELEMENT, path), 4, "element path");
	expect_u32(sizeof(((_COSAPI_ENUM_ELEMENT *)0)->path), 512, "path size");
	expect_u32(offsetof(_COSAPI_DevInfo, pbSerialNumber), 1, "serial number");
	expect_u32(offsetof(_COSAPI_DevInfo, featureWord), 36, "feature word");
	expect_u32(offsetof(_COSAPI_DevInfo, recordCapacity), 40, "record capacity");
	expect_u32(offsetof(_COSAPI_DevInfo, firstRecordIndex), 44, "first record index");
	expect_u32(offsetof(_COSAPI_DevInfo, moduleValueA), 48, "module value A");
	expect_u32(offsetof(_COSAPI_DevInfo, moduleValueB), 52, "module value B");
	expect_u32(offsetof(_COSAPI_DevInfo, firmwareVersion), 56, "firmware version");
	expect_u32(offsetof(_COSAPI_DevInfo, extraInfo), 184, "extra information");
	expect_u32(offsetof(_COSAPI_DevInfo, productId), 248, "product id");
	expect_u32(offsetof(_COSAPI_DevInfo, deviceName), 252, "device name");
	expect_u32(offsetof(_COSAPI_DevInfo, chipId), 284, "chip id");
	expect_u32(COSAPI_DEVINFO_COSTYPE, 0x2, "type flag");
	expect_u32(COSAPI_DEVINFO_SERIALNUMBER, 0x8, "serial flag");
	expect_u32(COSAPI_DEVINFO_FEATUREWORD, 0x10, "feature flag");
	expect_u32(COSAPI_DEVINFO_RECORDCAPACITY, 0x800, "capacity flag");
	expect_u32(COSAPI_DEVINFO_FIRSTRECORDINDEX, 0x1000, "first index flag");
	expect_u32(COSAPI_DEVINFO_FIRMWAREVERSION, 0x8000, "version flag");
	expect_u32(COSAPI_DEVINFO_EXTRAINFO, 0x10000, "extra flag");
	expect_u32(COSAPI_DEVINFO_MODULEVALUE, 0x20000, "module value flag");
	expect_u32(COSAPI_DEVINFO_PRODUCTID, 0x40000, "product flag");
	expect_u32(COSAPI_DEVINFO_DEVICENAME, 0x80000, "name flag");
	expect_u32(COSAPI_DEVINFO_MODULEVALUE2, 0x100000, "second module value flag");
	expect_u32(COSAPI_DEVINFO_CHIPID, 0x200000, "chip id flag");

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
