/*
 * Maps between device types and I/O device kinds through two constant tables. The first is an
 * array indexed by device type that gives one kind each; the second gives each kind a list of the
 * device types it may run. For example, device type 9 maps to kind 21, kind 21's list holds 9 and
 * 140, and 140 maps back to 21. Both lookups reject out-of-range input with DEV_TYPE_UNSUPPORT
 * before they index or scan.
 */
#include "COSAPI/Factory/COSFactory.h"

#include <cstdint>

namespace {

/* The I/O device kind of each device type, 0 for a type without one. The
 * retired types 3, 4, 5, 6, 8, 10, 11, 12, 18, 57 and 73 keep theirs. */
constexpr uint8_t kDevTypeOfCOSType[COSAPI_COSTYPE_MAX + 1] = {
	/*   0 */ 5, 6, 0, 7, 8, 9, 10, 11, 12, 21,
	/*  10 */ 14, 15, 16, 17, 18, 19, 22, 23, 20, 24,
	/*  20 */ 20, 26, 27, 28, 29, 30, 31, 13, 0, 32,
	/*  30 */ 33, 6, 20, 34, 20, 36, 35, 35, 37, 38,
	/*  40 */ 11, 11, 39, 40, 41, 35, 34, 20, 42, 0,
	/*  50 */ 43, 44, 20, 46, 47, 48, 48, 49, 49, 50,
	/*  60 */ 52, 53, 54, 54, 55, 56, 57, 58, 59, 60,
	/*  70 */ 45, 61, 62, 63, 64, 65, 65, 66, 66, 67,
	/*  80 */ 68, 68, 69, 69, 66, 70, 70, 71, 71, 72,
	/*  90 */ 72, 20, 73, 73, 73, 67, 67, 71, 74, 74,
	/* 100 */ 75, 75, 20, 76, 77, 77, 78, 70, 77, 79,
	/* 110 */ 79, 80, 81, 82, 82, 82, 83, 84, 84, 84,
	/* 120 */ 85, 85, 85, 64, 86, 86, 86, 87, 87, 88,
	/* 130 */ 88, 81, 89, 89, 89, 90, 91, 64, 92, 92,
	/* 140 */ 21, 93, 20, 94, 20, 96, 97, 97, 98, 98,
	/* 150 */ 99, 99, 100, 100, 101, 101, 20, 20, 94, 20,
	/* 160 */ 95, 66, 87, 103, 104, 104, 104, 101, 101, 105,
	/* 170 */ 105, 105, 106, 106, 106, 107, 105, 108, 109, 109,
	/* 180 */ 109, 110, 110, 111, 112, 106, 113, 113, 114, 113,
	/* 190 */ 115, 115, 115, 115, 106, 20, 113, 116, 116, 116,
	/* 200 */ 116, 117, 117, 117, 117, 116, 117, 118, 54, 106,
	/* 210 */ 119, 20, 20, 20, 20, 115, 20, 105, 115, 20,
	/* 220 */ 113, 120, 121, 113, 91, 106, 106, 20, 0, 123,
	/* 230 */ 124, 125, 106, 20,
};

// These are the lowest and highest kinds in kCOSTypesOfDevType, and findList rejects anything
// outside 5..125 without scanning.
constexpr _DEV_DEVTYPE kFirstDevType = 5;
constexpr _DEV_DEVTYPE kLastDevType = 125;
// This is the length of the longest list, the 22 entries of kind 20, and no list may hold more
// than this.
constexpr size_t kLongestList = 22;

// One row of the reverse table; only the first count entries of costypes are meaningful, and the
// rest are zero.
struct DevTypeList {
	uint8_t devType;
	uint8_t count;
	uint8_t costypes[kLongestList];
};

/* The device types each device kind may run, in the order enumeration
 * reports them. 76 and 78 are in no list: never offered, yet connectable. */
constexpr DevTypeList kCOSTypesOfDevType[] = {
	{ 5, 1, { 0 } },
	{ 6, 2, { 1, 31 } },
	{ 7, 1, { 3 } },
	{ 8, 1, { 4 } },
	{ 9, 1, { 5 } },
	{ 10, 1, { 6 } },
	{ 11, 3, { 7, 40, 41 } },
	{ 12, 1, { 8 } },
	{ 13, 1, { 27 } },
	{ 14, 1, { 10 } },
	{ 15, 1, { 11 } },
	{ 16, 1, { 12 } },
	{ 17, 1, { 13 } },
	{ 18, 1, { 14 } },
	{ 19, 1, { 15 } },
	{ 20, 22,
	  { 20, 18, 32, 34, 47, 52, 91, 102, 142, 144, 156, 157, 159, 195, 211, 212, 213, 214, 216,
	    219, 227, 233 } },
	{ 21, 2, { 9, 140 } },
	{ 22, 1, { 16 } },
	{ 23, 1, { 17 } },
	{ 24, 1, { 19 } },
	{ 26, 1, { 21 } },
	{ 27, 1, { 22 } },
	{ 28, 1, { 23 } },
	{ 29, 1, { 24 } },
	{ 30, 1, { 25 } },
	{ 31, 1, { 26 } },
	{ 32, 1, { 29 } },
	{ 33, 1, { 30 } },
	{ 34, 2, { 33, 46 } },
	{ 35, 3, { 36, 45, 37 } },
	{ 36, 1, { 35 } },
	{ 37, 1, { 38 } },
	{ 38, 1, { 39 } },
	{ 39, 1, { 42 } },
	{ 40, 1, { 43 } },
	{ 41, 1, { 44 } },
	{ 42, 1, { 48 } },
	{ 43, 1, { 50 } },
	{ 44, 1, { 51 } },
	{ 45, 1, { 70 } },
	{ 46, 1, { 53 } },
	{ 47, 1, { 54 } },
	{ 48, 2, { 55, 56 } },
	{ 49, 2, { 57, 58 } },
	{ 50, 1, { 59 } },
	{ 52, 1, { 60 } },
	{ 53, 1, { 61 } },
	{ 54, 3, { 63, 62, 208 } },
	{ 55, 1, { 64 } },
	{ 56, 1, { 65 } },
	{ 57, 1, { 66 } },
	{ 58, 1, { 67 } },
	{ 59, 1, { 68 } },
	{ 60, 1, { 69 } },
	{ 61, 1, { 71 } },
	{ 62, 1, { 72 } },
	{ 63, 1, { 73 } },
	{ 64, 3, { 74, 123, 137 } },
	{ 65, 1, { 75 } },
	{ 66, 3, { 77, 84, 161 } },
	{ 67, 3, { 79, 95, 96 } },
	{ 68, 2, { 80, 81 } },
	{ 69, 2, { 82, 83 } },
	{ 70, 3, { 85, 86, 107 } },
	{ 71, 3, { 87, 88, 97 } },
	{ 72, 2, { 89, 90 } },
	{ 73, 3, { 92, 93, 94 } },
	{ 74, 2, { 99, 98 } },
	{ 75, 2, { 101, 100 } },
	{ 76, 1, { 103 } },
	{ 77, 3, { 104, 105, 108 } },
	{ 78, 1, { 106 } },
	{ 79, 2, { 109, 110 } },
	{ 80, 1, { 111 } },
	{ 81, 2, { 112, 131 } },
	{ 82, 3, { 113, 114, 115 } },
	{ 83, 1, { 116 } },
	{ 84, 3, { 117, 118, 119 } },
	{ 85, 3, { 120, 121, 122 } },
	{ 86, 3, { 124, 125, 126 } },
	{ 87, 3, { 127, 128, 162 } },
	{ 88, 2, { 129, 130 } },
	{ 89, 3, { 132, 133, 134 } },
	{ 90, 1, { 135 } },
	{ 91, 2, { 136, 224 } },
	{ 92, 2, { 138, 139 } },
	{ 93, 1, { 141 } },
	{ 94, 2, { 143, 158 } },
	{ 95, 1, { 160 } },
	{ 96, 1, { 145 } },
	{ 97, 2, { 146, 147 } },
	{ 98, 2, { 149, 148 } },
	{ 99, 2, { 150, 151 } },
	{ 100, 2, { 152, 153 } },
	{ 101, 4, { 154, 155, 167, 168 } },
	{ 103, 1, { 163 } },
	{ 104, 3, { 164, 165, 166 } },
	{ 105, 5, { 169, 170, 171, 176, 217 } },
	{ 106, 9, { 172, 173, 174, 185, 194, 209, 225, 226, 232 } },
	{ 107, 1, { 175 } },
	{ 108, 1, { 177 } },
	{ 109, 3, { 178, 179, 180 } },
	{ 110, 2, { 181, 182 } },
	{ 111, 1, { 183 } },
	{ 112, 1, { 184 } },
	{ 113, 6, { 186, 187, 189, 196, 220, 223 } },
	{ 114, 1, { 188 } },
	{ 115, 6, { 190, 191, 192, 193, 215, 218 } },
	{ 116, 5, { 198, 197, 199, 200, 205 } },
	{ 117, 5, { 202, 201, 203, 204, 206 } },
	{ 118, 1, { 207 } },
	{ 119, 1, { 210 } },
	{ 120, 1, { 221 } },
	{ 121, 1, { 222 } },
	{ 123, 1, { 229 } },
	{ 124, 1, { 230 } },
	{ 125, 1, { 231 } },
};

const DevTypeList *findList(_DEV_DEVTYPE devType)
{
	// A single unsigned comparison checks both ends: devType 3 gives 3 - 5, which wraps to
	// 4294967294 and exceeds 120, while devType 125 gives exactly 120 and goes on to the scan.
	if (static_cast<uint32_t>(devType) - static_cast<uint32_t>(kFirstDevType) >
	    static_cast<uint32_t>(kLastDevType - kFirstDevType))
		return nullptr;
	// This is a linear scan. Kinds inside the range that have no row, such as 25, 51, 102 and 122,
	// fall through to null.
	for (const DevTypeList &list : kCOSTypesOfDevType) {
		if (list.devType == devType)
			return &list;
	}
	return nullptr;
}

} /* namespace */

COSRet COSFactory::devTypeFromCOSType(_COSAPI_COSTYPE costype, _DEV_DEVTYPE *devType)
{
	if (!devType)
		return COS_ARGUMENTBAD;
	// This is the same unsigned range check as in getCommonCore, so the table is never read past
	// its end.
	if (static_cast<uint32_t>(costype) > COSAPI_COSTYPE_MAX)
		return COS_DEV_TYPE_UNSUPPORT;
	// Device types in range with no explicit entry are zero-initialized by the language and so
	// unsupported, like the explicit zeros at 2, 28, 49 and 228.
	const uint8_t found = kDevTypeOfCOSType[costype];
	// *devType is written only on success.
	if (found == 0)
		return COS_DEV_TYPE_UNSUPPORT;
	*devType = found;
	return COS_OK;
}

COSRet COSFactory::cosTypesFromDevType(_DEV_DEVTYPE devType, _COSAPI_COSTYPE *costypes,
				       size_t *count)
{
	if (!count)
		return COS_ARGUMENTBAD;
	const DevTypeList *list = findList(devType);
	if (!list)
		return COS_DEV_TYPE_UNSUPPORT;
	// With no array the call only reports the size; for kind 35 it sets *count to 3, whatever
	// *count held before.
	if (!costypes) {
		*count = list->count;
		return COS_OK;
	}
	/* The caller's capacity is checked: a short array is never overrun. */
	if (*count < list->count) {
		*count = list->count;
		// The needed size comes back in *count and costypes is not written; for kind 35 with a
		// capacity of 2, *count becomes 3.
		return COS_BUFFER_TOO_SMALL;
	}
	// Entries are copied in table order, not sorted, so kind 35 yields 36, 45, 37.
	for (size_t i = 0; i < list->count; ++i)
		costypes[i] = list->costypes[i];
	*count = list->count;
	// *count is set to the number of entries written, even when the capacity was larger.
	return COS_OK;
}
