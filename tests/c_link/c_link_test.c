/* Calls the flat interface from C and checks the answers. */
#include <stdio.h>
#include <string.h>

#include "COSAPI/COSCommon.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

/* Counts failed checks. main returns 1 when this is nonzero, so a mismatch fails the run of this
   C-linked program. */
static int failures;

static void expect_str(const char *got, const char *want)
{
	if (strcmp(got, want) != 0) {
		fprintf(stderr, "got \"%s\", want \"%s\"\n", got, want);
		failures++;
	}
}

static void expect_u32(unsigned int got, unsigned int want)
{
	if (got != want) {
		fprintf(stderr, "got 0x%08x, want 0x%08x\n", got, want);
		failures++;
	}
}

int main(void)
{
	unsigned char bytes[2];
	/* len goes in as the capacity of bytes. The four hex digits below fill exactly these two
	   bytes. */
	size_t len = sizeof(bytes);

	expect_str(COSCommon_GetCOSReturnString(0x8000001E), "DEV_FP_COMMON_ERROR");
	/* A code with no name gives the text "unknown error type" instead of a null pointer, so it can
	   be compared with strcmp. */
	expect_str(COSCommon_GetCOSReturnString(0x8000005A), "unknown error type");
	expect_u32(COSCommon_DeviceIoRetConvert(0x80000013), 0x8000001A);
	expect_u32(COSCommon_DeviceIoRetConvert(0x8000000A), 0x8000000C);
	/* Upper- and lower-case hex digits are both read. A return of 0 means success. */
	expect_u32(CommUtil_String2Hex("0aFf", bytes, &len), 0);
	expect_u32(bytes[0] == 0x0a && bytes[1] == 0xff, 1);

	return failures ? 1 : 0;
}
