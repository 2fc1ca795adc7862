/*
 * Checks the two lookup tables in COSFactory and their COSAPI_ wrappers: one maps a device type to
 * its device kind, the other maps a device kind to an ordered list of device types. The order of
 * each list is the order enumeration reports the types in. Failed lookups leave their outputs
 * untouched. A buffer too small for a list gets the needed count back and no values. The last test
 * cross-checks the two tables against each other across the whole range of values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/Factory/COSFactory.h"

namespace {

constexpr COSRet kOK = 0;
constexpr COSRet kArgumentBad = 0x80000002;
constexpr COSRet kBufferTooSmall = 0x80000008;
constexpr COSRet kDevTypeUnsupport = 0x80000037;

std::vector<int> listOf(int devType, COSRet *ret = nullptr)
{
	// 32 entries are more than the longest list, which holds 22, so a short buffer never causes a
	// failure here.
	_COSAPI_COSTYPE values[32];
	size_t count = 32;
	COSRet r = COSFactory::cosTypesFromDevType(devType, values, &count);
	if (ret)
		*ret = r;
	// On any failure the list comes back empty and the code goes to *ret if given.
	if (r != kOK)
		return {};
	return std::vector<int>(values, values + count);
}

TEST(DevTypeTables, DeviceKindOfDeviceType)
{
	const std::pair<int, int> known[] = {
		{ 0, 5 },    { 1, 6 },     { 18, 20 },   { 20, 20 },   { 31, 6 },    { 56, 48 },
		{ 76, 65 },  { 78, 66 },   { 129, 88 },  { 130, 88 },  { 172, 106 }, { 188, 114 },
		{ 210, 119 }, { 233, 20 }, { 3, 7 },     { 57, 49 },   { 73, 63 },   { 12, 16 },
	};
	for (const auto &[costype, devType] : known) {
		_DEV_DEVTYPE out = -1;
		EXPECT_EQ(COSFactory::devTypeFromCOSType(costype, &out), kOK) << costype;
		EXPECT_EQ(out, devType) << costype;
	}
	// 2, 28, 49 and 228 are gaps inside the known range, 234 is one past the highest known type
	// 233; out keeps its -7 each time.
	for (int costype : { 2, 28, 49, 228, 234, 1000, -1, INT_MIN }) {
		_DEV_DEVTYPE out = -7;
		EXPECT_EQ(COSFactory::devTypeFromCOSType(costype, &out), kDevTypeUnsupport)
			<< costype;
		EXPECT_EQ(out, -7) << costype;
	}
	// A null out-pointer is refused even for a known type.
	EXPECT_EQ(COSFactory::devTypeFromCOSType(20, nullptr), kArgumentBad);

	_DEV_DEVTYPE out = 0;
	EXPECT_EQ(COSAPI_DevTypeFromCOSType(129, &out), kOK);
	EXPECT_EQ(out, 88);
}

TEST(DevTypeTables, DeviceTypesOfDeviceKind)
{
	/* Every list, in the order enumeration reports it. */
	const std::map<int, std::vector<int>> known = {
		{ 5, { 0 } },
		{ 6, { 1, 31 } },
		{ 7, { 3 } },
		{ 8, { 4 } },
		{ 9, { 5 } },
		{ 10, { 6 } },
		{ 11, { 7, 40, 41 } },
		{ 12, { 8 } },
		{ 13, { 27 } },
		{ 14, { 10 } },
		{ 15, { 11 } },
		{ 16, { 12 } },
		{ 17, { 13 } },
		{ 18, { 14 } },
		{ 19, { 15 } },
		{ 20, { 20, 18, 32, 34, 47, 52, 91, 102, 142, 144, 156, 157, 159, 195, 211,
			212, 213, 214, 216, 219, 227, 233 } },
		{ 21, { 9, 140 } },
		{ 22, { 16 } },
		{ 23, { 17 } },
		{ 24, { 19 } },
		{ 26, { 21 } },
		{ 27, { 22 } },
		{ 28, { 23 } },
		{ 29, { 24 } },
		{ 30, { 25 } },
		{ 31, { 26 } },
		{ 32, { 29 } },
		{ 33, { 30 } },
		{ 34, { 33, 46 } },
		{ 35, { 36, 45, 37 } },
		{ 36, { 35 } },
		{ 37, { 38 } },
		{ 38, { 39 } },
		{ 39, { 42 } },
		{ 40, { 43 } },
		{ 41, { 44 } },
		{ 42, { 48 } },
		{ 43, { 50 } },
		{ 44, { 51 } },
		{ 45, { 70 } },
		{ 46, { 53 } },
		{ 47, { 54 } },
		{ 48, { 55, 56 } },
		{ 49, { 57, 58 } },
		{ 50, { 59 } },
		{ 52, { 60 } },
		{ 53, { 61 } },
		{ 54, { 63, 62, 208 } },
		{ 55, { 64 } },
		{ 56, { 65 } },
		{ 57, { 66 } },
		{ 58, { 67 } },
		{ 59, { 68 } },
		{ 60, { 69 } },
		{ 61, { 71 } },
		{ 62, { 72 } },
		{ 63, { 73 } },
		{ 64, { 74, 123, 137 } },
		{ 65, { 75 } },
		{ 66, { 77, 84, 161 } },
		{ 67, { 79, 95, 96 } },
		{ 68, { 80, 81 } },
		{ 69, { 82, 83 } },
		{ 70, { 85, 86, 107 } },
		{ 71, { 87, 88, 97 } },
		{ 72, { 89, 90 } },
		{ 73, { 92, 93, 94 } },
		{ 74, { 99, 98 } },
		{ 75, { 101, 100 } },
		{ 76, { 103 } },
		{ 77, { 104, 105, 108 } },
		{ 78, { 106 } },
		{ 79, { 109, 110 } },
		{ 80, { 111 } },
		{ 81, { 112, 131 } },
		{ 82, { 113, 114, 115 } },
		{ 83, { 116 } },
		{ 84, { 117, 118, 119 } },
		{ 85, { 120, 121, 122 } },
		{ 86, { 124, 125, 126 } },
		{ 87, { 127, 128, 162 } },
		{ 88, { 129, 130 } },
		{ 89, { 132, 133, 134 } },
		{ 90, { 135 } },
		{ 91, { 136, 224 } },
		{ 92, { 138, 139 } },
		{ 93, { 141 } },
		{ 94, { 143, 158 } },
		{ 95, { 160 } },
		{ 96, { 145 } },
		{ 97, { 146, 147 } },
		{ 98, { 149, 148 } },
		{ 99, { 150, 151 } },
		{ 100, { 152, 153 } },
		{ 101, { 154, 155, 167, 168 } },
		{ 103, { 163 } },
		{ 104, { 164, 165, 166 } },
		{ 105, { 169, 170, 171, 176, 217 } },
		{ 106, { 172, 173, 174, 185, 194, 209, 225, 226, 232 } },
		{ 107, { 175 } },
		{ 108, { 177 } },
		{ 109, { 178, 179, 180 } },
		{ 110, { 181, 182 } },
		{ 111, { 183 } },
		{ 112, { 184 } },
		{ 113, { 186, 187, 189, 196, 220, 223 } },
		{ 114, { 188 } },
		{ 115, { 190, 191, 192, 193, 215, 218 } },
		{ 116, { 198, 197, 199, 200, 205 } },
		{ 117, { 202, 201, 203, 204, 206 } },
		{ 118, { 207 } },
		{ 119, { 210 } },
		{ 120, { 221 } },
		{ 121, { 222 } },
		{ 123, { 229 } },
		{ 124, { 230 } },
		{ 125, { 231 } },
	};
	for (const auto &[devType, values] : known)
		EXPECT_EQ(listOf(devType), values) << devType;

	size_t count = 0;
	// A null values array with a count pointer is a pure size query: kind 20 has 22 types.
	EXPECT_EQ(COSFactory::cosTypesFromDevType(20, nullptr, &count), kOK);
	EXPECT_EQ(count, 22u);

	for (int devType : { 4, 25, 51, 102, 122, 126, 0, -1, INT_MIN, INT_MAX }) {
		// For unknown kinds the count keeps its 99, so the caller can tell nothing was written.
		count = 99;
		EXPECT_EQ(COSFactory::cosTypesFromDevType(devType, nullptr, &count),
			  kDevTypeUnsupport)
			<< devType;
		EXPECT_EQ(count, 99u) << devType;
	}
	EXPECT_EQ(COSFactory::cosTypesFromDevType(20, nullptr, nullptr), kArgumentBad);

	_COSAPI_COSTYPE values[4] = { -1, -1, -1, -1 };
	count = 4;
	// Room for 4 and a list of 3: count becomes 3 and the fourth slot keeps its -1.
	EXPECT_EQ(COSAPI_COSTypesFromDevType(71, values, &count), kOK);
	EXPECT_EQ(count, 3u);
	EXPECT_EQ(std::vector<int>(values, values + 4), (std::vector<int>{ 87, 88, 97, -1 }));
}

TEST(DevTypeTables, ShortListIsNeverOverrun)
{
	_COSAPI_COSTYPE values[5] = { -1, -1, -1, -1, -1 };
	// Kind 101 has four types; room for 3 fails, count is raised to 4, and not one value is
	// written.
	size_t count = 3;
	EXPECT_EQ(COSFactory::cosTypesFromDevType(101, values, &count), kBufferTooSmall);
	EXPECT_EQ(count, 4u);
	for (int v : values)
		EXPECT_EQ(v, -1);

	// Zero room fails too: kind 5's single type needs a count of 1.
	count = 0;
	EXPECT_EQ(COSFactory::cosTypesFromDevType(5, values, &count), kBufferTooSmall);
	EXPECT_EQ(count, 1u);

	count = 4;
	// Exactly the needed room succeeds, and the fifth slot stays -1.
	EXPECT_EQ(COSFactory::cosTypesFromDevType(101, values, &count), kOK);
	EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{ 154, 155, 167, 168, -1 }));
}

/* Each list holds exactly the device types that map to its kind, except
 * 76 and 78, which are connectable but never offered. */
TEST(DevTypeTables, AgreeWithEachOther)
{
	std::map<int, int> kindOf;
	// 234 values from 0 to 233 minus the four gaps 2, 28, 49 and 228 leave the 230 known types.
	for (int costype = 0; costype <= 233; ++costype) {
		_DEV_DEVTYPE devType = 0;
		if (COSFactory::devTypeFromCOSType(costype, &devType) == kOK)
			kindOf[costype] = devType;
	}
	EXPECT_EQ(kindOf.size(), 230u);

	std::set<int> listed;
	size_t longest = 0;
	size_t kinds = 0;
	// Of kinds 0 to 130, 117 have lists, all between 5 and 125 and none empty.
	for (int devType = 0; devType <= 130; ++devType) {
		COSRet ret;
		std::vector<int> values = listOf(devType, &ret);
		if (ret != kOK)
			continue;
		++kinds;
		EXPECT_GE(devType, 5);
		EXPECT_LE(devType, 125);
		EXPECT_FALSE(values.empty()) << devType;
		longest = std::max(longest, values.size());
		for (int costype : values) {
			// A type may appear in only one list, and must map back to that list's kind.
			EXPECT_TRUE(listed.insert(costype).second) << costype << " listed twice";
			ASSERT_TRUE(kindOf.count(costype)) << costype << " in list " << devType;
			EXPECT_EQ(kindOf[costype], devType) << costype;
		}
	}
	EXPECT_EQ(kinds, 117u);
	EXPECT_EQ(longest, 22u);
	// Every known type is listed except 76 and 78, so the lists hold 228 types between them.
	for (const auto &[costype, devType] : kindOf) {
		if (costype == 76 || costype == 78)
			EXPECT_FALSE(listed.count(costype)) << costype;
		else
			EXPECT_TRUE(listed.count(costype)) << costype << " of kind " << devType;
	}
}

} /* namespace */
