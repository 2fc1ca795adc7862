/*
 * Tests the COSCommon return-code helpers: the name lookups for COS and device codes, the three
 * code-space conversions, and the entry/exit trace stubs. The name tests walk tables of code/name
 * pairs and compare exact strings. The unknown-name test sweeps 0x80000000 through 0x80000100 and
 * skips every code the COS table lists, so a newly named code needs its own table row or the sweep
 * fails on it. Each conversion test feeds a table of input/output pairs one by one and prints the
 * input in hex when a pair fails.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "COSAPI/COSCommon.h"
#include "COSAPI/DeviceIo/DEVComm.h"

namespace {

// One expected lookup: the numeric code and the exact string the lookup must return for it.
struct NameCase {
	uint32_t code;
	const char *name;
};

/* Every named COSRet value, written out from the published table. */
const NameCase kCosNames[] = {
	{ 0x00000000, "OK" }, { 0x80000001, "UNKOWN" }, { 0x80000002, "ARGUMENTBAD" },
	{ 0x80000003, "COMMUNICATE_FAIL" }, { 0x80000004, "PERMISSION_INVALID" },
	{ 0x80000005, "FILE_NOT_FOUND" }, { 0x80000006, "3RD_LIB_LOAD_FAIL" },
	{ 0x80000007, "3RD_LIB_INIT_FAIL" }, { 0x80000008, "BUFFER_TOO_SMALL" },
	{ 0x80000009, "HOST_MEMORY" }, { 0x8000000A, "CONNECT_FAIL" },
	{ 0x8000000B, "MUTEX_ERROR" }, { 0x8000000C, "NOT_SUPPORTED" },
	{ 0x8000000D, "COMMAND_INVALID" }, { 0x8000000E, "IN_DATA_INVALID" },
	{ 0x8000000F, "RECEIVE_DATA_INVALID" }, { 0x80000010, "REGISTER_FAIL" },
	{ 0x80000011, "ENUM_FAIL" }, { 0x80000012, "DEVNAME_TOO_LONG" },
	{ 0x80000013, "DEVNAME_PARSE_FAIL" }, { 0x80000014, "DEVTYPE_INVALID" },
	{ 0x80000015, "DEVDATA_BUFFER_TOO_SMALL" }, { 0x80000016, "COSTYPE_UNSUPPORT" },
	{ 0x80000017, "DISK_FORMAT_FAIL" }, { 0x80000018, "FUNC_NOT_IMPLEMENT" },
	{ 0x80000019, "CRYPTO_FAIL" }, { 0x8000001A, "DEV_TIMEOUT" },
	{ 0x8000001B, "DEV_WAITING" }, { 0x8000001C, "DEV_BUSY" },
	{ 0x8000001D, "DEV_FUNC_INVALID" }, { 0x8000001E, "DEV_FP_COMMON_ERROR" },
	{ 0x8000001F, "DEV_FP_NO_FINGER" }, { 0x80000020, "DEV_FP_NOT_FULL_FINGER" },
	{ 0x80000021, "DEV_FP_NO_FINGER_FEATURE" }, { 0x80000022, "DEV_FP_BAD_IMAGE" },
	{ 0x80000023, "DEV_FP_REDUNDANT" }, { 0x80000024, "DEV_FP_GOOD_FINGER" },
	{ 0x80000025, "DEV_STORAGE_FULL" }, { 0x80000026, "DEV_SENSOR_ERROR" },
	{ 0x80000027, "DEV_STORAGE_ERROR" }, { 0x80000028, "DEV_PIN_VERIFY_FAIL" },
	{ 0x80000029, "DEV_OP_CANCEL" }, { 0x8000002A, "DEV_NEED_PIN" },
	{ 0x8000002B, "DEV_PIN_LOCKED" }, { 0x8000002C, "DEV_STATE_INVALID" },
	{ 0x8000002D, "DEV_RUN_COMMAND_FAIL" }, { 0x8000002E, "DEV_AUTH_FAIL" },
	{ 0x8000002F, "DEV_PIN_CONFIRM_FAIL" }, { 0x80000030, "DEV_CHECKDATA_FAIL" },
	{ 0x80000031, "DEV_DEV_OPERATING" }, { 0x80000032, "DEV_PIN_UNINIT" },
	{ 0x80000033, "DEV_ALREADY_AVAILABLE" }, { 0x80000034, "DEV_DATA_NOT_FOUND" },
	{ 0x80000035, "DATA_LEN_ERROR" }, { 0x80000036, "BASEAPI_INVALID" },
	{ 0x80000037, "DEV_TYPE_UNSUPPORT" }, { 0x80000038, "CMD_COMPOSER_INVALID" },
	{ 0x80000039, "DEV_STRUCT_INVALID" }, { 0x8000003A, "DEV_P1P2_INVALID" },
	{ 0x8000003B, "DEV_LE_INVALID" }, { 0x80000055, "DEV_FP_WAIT_FINGEROFF" },
	{ 0x8000005E, "DEV_FP_NOT_FULL_FINGER_ACCEPT" }, { 0x8000005F, "DEV_FP_SIMILAR" },
	{ 0x80000060, "DEV_FP_MULTI_FINGER" }, { 0x80000061, "DEV_FP_VERIFY_OK_WITHOUT_AUTH" },
};

// Device-layer names share the numbering start with kCosNames but not the meanings: 0x80000004 is
// 3RD_LIB_LOAD_FAIL here and PERMISSION_INVALID in kCosNames, so each lookup is checked against
// its own table.
const NameCase kDeviceNames[] = {
	{ 0x00000000, "OK" }, { 0x80000001, "UNKOWN" }, { 0x80000002, "ARGUMENTBAD" },
	{ 0x80000003, "COMMUNICATE_FAIL" }, { 0x80000004, "3RD_LIB_LOAD_FAIL" },
	{ 0x80000005, "3RD_LIB_INIT_FAIL" }, { 0x80000006, "BUFFER_TOO_SMALL" },
	{ 0x80000007, "HOST_MEMORY" }, { 0x80000008, "CONNECT_FAIL" },
	{ 0x80000009, "MUTEX_ERROR" }, { 0x8000000A, "CALL_NOT_SUPPORTED" },
	{ 0x8000000B, "COMMAND_INVALID" }, { 0x8000000C, "RECEIVE_DATA_INVALID" },
	{ 0x8000000D, "REGISTER_FAIL" }, { 0x8000000E, "ENUM_FAIL" },
	{ 0x8000000F, "DEVNAME_TOO_LONG" }, { 0x80000010, "DEVNAME_PARSE_FAIL" },
	{ 0x80000011, "DEVTYPE_INVALID" }, { 0x80000012, "CRYPTO_FAIL" },
	{ 0x80000013, "TIMEOUT" }, { 0x80000014, "DEV_WAITING" }, { 0x80000015, "DEV_BUSY" },
	{ 0x80000016, "PERMISSION_INVALID" }, { 0x80000017, "DEV_FUNC_INVALID" },
	{ 0x80000018, "DEV_COMMAND_FAIL" }, { 0x80000019, "DEV_COMMUNICATE_INTER" },
};

// Linear search over the first n rows; it returns true as soon as any row holds the code, and
// false when n is 0.
bool listed(const NameCase *table, size_t n, uint32_t code)
{
	for (size_t i = 0; i < n; ++i)
		if (table[i].code == code)
			return true;
	return false;
}

// Every row must give exactly its name, compared as C strings, with the code streamed in hex into
// the failure message.
TEST(ReturnNames, EveryNamedCosValue)
{
	for (const NameCase &c : kCosNames)
		EXPECT_STREQ(COSCommon_GetCOSReturnString(c.code), c.name) << std::hex << c.code;
}

TEST(ReturnNames, UnnamedCosValuesAreUnknown)
{
	// The row count comes from the array size, so a row added to kCosNames is skipped by the sweep
	// without further edits.
	const size_t n = sizeof(kCosNames) / sizeof(kCosNames[0]);
	/* The whole failure range around the table, plus stray values. */
	for (uint32_t code = 0x80000000; code <= 0x80000100; ++code) {
		// Listed codes are checked by EveryNamedCosValue; only the gaps must fall back to the
		// generic text.
		if (!listed(kCosNames, n, code)) {
			EXPECT_STREQ(COSCommon_GetCOSReturnString(code), "unknown error type")
				<< std::hex << code;
		}
	}
	// Values outside the sweep (1, 0x7fffffff, 0xffffffff) plus three gaps next to named codes:
	// 0x8000003C lies one past 0x8000003B, and 0x8000005A and 0x8000005D lie between 0x80000055
	// and 0x8000005E.
	for (uint32_t code : { 1u, 0x7fffffffu, 0xffffffffu, 0x8000005Au, 0x8000003Cu, 0x8000005Du })
		EXPECT_STREQ(COSCommon_GetCOSReturnString(code), "unknown error type") << std::hex << code;
}

TEST(ReturnNames, EveryNamedDeviceValueAndUnknowns)
{
	// Same exact-string check as the COS table, against the device lookup.
	for (const NameCase &c : kDeviceNames)
		EXPECT_STREQ(COSCommon_GetDeviceReturnString(c.code), c.name) << std::hex << c.code;
	// 0x8000001A is one past the last named device code 0x80000019; 1 and 0xffffffff lie outside
	// the failure range altogether.
	for (uint32_t code : { 1u, 0x8000001Au, 0x80000100u, 0xffffffffu })
		EXPECT_STREQ(COSCommon_GetDeviceReturnString(code), "unknown error type");
}

// One conversion pair: the code passed in and the code the conversion must return.
struct ConvCase {
	uint32_t in;
	uint32_t out;
};

TEST(ReturnConversions, DeviceIoToCos)
{
	// Codes 0 to 0x80000003 keep their value; from 0x80000004 the device codes move to their COS
	// counterparts, e.g. 3RD_LIB_LOAD_FAIL 0x80000004 becomes 0x80000006 and PERMISSION_INVALID
	// 0x80000016 becomes 0x80000004. DEV_COMMAND_FAIL, DEV_COMMUNICATE_INTER, 0x8000001A and stray
	// values all become UNKOWN 0x80000001.
	const ConvCase cases[] = {
		{ 0, 0 }, { 0x80000001, 0x80000001 }, { 0x80000002, 0x80000002 },
		{ 0x80000003, 0x80000003 }, { 0x80000004, 0x80000006 }, { 0x80000005, 0x80000007 },
		{ 0x80000006, 0x80000008 }, { 0x80000007, 0x80000009 }, { 0x80000008, 0x8000000A },
		{ 0x80000009, 0x8000000B }, { 0x8000000A, 0x8000000C }, { 0x8000000B, 0x8000000D },
		{ 0x8000000C, 0x8000000F }, { 0x8000000D, 0x80000010 }, { 0x8000000E, 0x80000011 },
		{ 0x8000000F, 0x80000012 }, { 0x80000010, 0x80000013 }, { 0x80000011, 0x80000014 },
		{ 0x80000012, 0x80000019 }, { 0x80000013, 0x8000001A }, { 0x80000014, 0x8000001B },
		{ 0x80000015, 0x8000001C }, { 0x80000016, 0x80000004 }, { 0x80000017, 0x8000001D },
		{ 0x80000018, 0x80000001 }, { 0x80000019, 0x80000001 }, { 0x8000001A, 0x80000001 },
		{ 0x80000000, 0x80000001 }, { 1, 0x80000001 }, { 0x12345678, 0x80000001 },
		{ 0xffffffff, 0x80000001 },
	};
	for (const ConvCase &c : cases)
		EXPECT_EQ(COSCommon_DeviceIoRetConvert(c.in), c.out) << std::hex << c.in;
}

TEST(ReturnConversions, CommUtilToCos)
{
	// Many inputs collapse here: 0x80000003 to 0x80000008 and 0x8000000F to 0x80000012 all give
	// MUTEX_ERROR 0x8000000B, and 0x8000000C to 0x8000000E, 0x80000013, 0x80000017 and 0x8000001B
	// give CRYPTO_FAIL 0x80000019.
	const ConvCase cases[] = {
		{ 0, 0 }, { 0x80000001, 0x80000001 }, { 0x80000002, 0x80000002 },
		{ 0x80000003, 0x8000000B }, { 0x80000004, 0x8000000B }, { 0x80000005, 0x8000000B },
		{ 0x80000006, 0x8000000B }, { 0x80000007, 0x8000000B }, { 0x80000008, 0x8000000B },
		{ 0x80000009, 0x8000000C }, { 0x8000000A, 0x80000009 }, { 0x8000000B, 0x80000008 },
		{ 0x8000000C, 0x80000019 }, { 0x8000000D, 0x80000019 }, { 0x8000000E, 0x80000019 },
		{ 0x8000000F, 0x8000000B }, { 0x80000010, 0x8000000B }, { 0x80000011, 0x8000000B },
		{ 0x80000012, 0x8000000B }, { 0x80000013, 0x80000019 }, { 0x80000017, 0x80000019 },
		{ 0x8000001B, 0x80000019 }, { 0x8000001C, 0x80000001 }, { 0x80000000, 0x80000001 },
		{ 1, 0x80000001 }, { 0x7fffffff, 0x80000001 }, { 0xffffffff, 0x80000001 },
	};
	for (const ConvCase &c : cases)
		EXPECT_EQ(COSCommon_CommUtilRetConvert(c.in), c.out) << std::hex << c.in;
}

TEST(ReturnConversions, CommUtilToDeviceIoIsNarrower)
{
	// The same inputs reach fewer device codes: 0x8000000A and 0x8000000B, which the COS
	// conversion turns into HOST_MEMORY and BUFFER_TOO_SMALL, become UNKOWN here, and the crypto
	// group becomes the device CRYPTO_FAIL 0x80000012.
	const ConvCase cases[] = {
		{ 0, 0 }, { 0x80000001, 0x80000001 }, { 0x80000002, 0x80000002 },
		{ 0x80000003, 0x80000009 }, { 0x80000004, 0x80000009 }, { 0x80000008, 0x80000009 },
		{ 0x80000009, 0x8000000A }, { 0x8000000A, 0x80000001 }, { 0x8000000B, 0x80000001 },
		{ 0x8000000C, 0x80000012 }, { 0x8000000D, 0x80000012 }, { 0x8000000E, 0x80000012 },
		{ 0x8000000F, 0x80000001 }, { 0x80000012, 0x80000001 }, { 0x80000013, 0x80000001 },
		{ 1, 0x80000001 }, { 0xffffffff, 0x80000001 },
	};
	for (const ConvCase &c : cases)
		EXPECT_EQ(DEVComm_CommUtilRetConvert(c.in), c.out) << std::hex << c.in;
}

TEST(TraceStubs, PrintAndCheckArguments)
{
	// Standard output is redirected until GetCapturedStdout, so the stubs' prints are compared
	// instead of shown.
	testing::internal::CaptureStdout();
	EXPECT_EQ(COSCommon_EntryStub("unit.cpp", "fn", 12), 0u);
	EXPECT_EQ(COSCommon_ExitStub("unit.cpp", "fn", 13), 0u);
	// A null file or function name is refused with 0x80000002, ARGUMENTBAD in kCosNames.
	EXPECT_EQ(COSCommon_EntryStub(nullptr, "fn", 1), 0x80000002u);
	EXPECT_EQ(COSCommon_ExitStub("unit.cpp", nullptr, 1), 0x80000002u);
	// Flushing pushes any buffered stdio output into the capture before it is read back.
	std::fflush(stdout);
	std::string out = testing::internal::GetCapturedStdout();
	// The captured text must hold exactly the two successful calls' lines, with a leading newline
	// and an empty line at the end.
	EXPECT_EQ(out, "\nunit.cpp: Enter fn, Line 12\nunit.cpp: Exit fn, Line 13\n\n");
}

} /* namespace */
