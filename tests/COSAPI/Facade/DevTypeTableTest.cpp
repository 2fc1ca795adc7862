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
	_COSAPI_COSTYPE values[32];
	size_t count = 32;
	COSRet r = COSFactory::cosTypesFromDevType(devType, values, &count);
	if (ret)
		*ret = r;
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
	for (int costype : { 2, 28, 49, 228, 234, 1000, -1, INT_MIN }) {
		_DEV_DEVTYPE out = -7;
		EXPECT_EQ(COSFactory::devTypeFromCOSType(costype, &out), kDevTypeUnsupport)
			<< costype;
		EXPECT_EQ(out, -7) << costype;
	}
	EXPECT_EQ(COSFactory::devTypeFromCOSType(20, nullptr), kArgumentBad);

	_DEV_DEVTYPE out = 0;
	EXPECT_EQ(COSAPI_DevTypeFromCOSType(129, &out), kOK);
	EXPECT_EQ(out, 88);
}

TEST(DevTypeTables, DeviceTypesOfDeviceKind)
{
	const std::map<int, std::vector<int>> known = {
		{ 5, { 0 } },
		{ 20, { 20, 18, 32, 34, 47, 52, 91, 102, 142, 144, 156, 157, 159, 195, 211, 212,
			213, 214, 216, 219, 227, 233 } },
		{ 35, { 36, 45, 37 } },
		{ 54, { 63, 62, 208 } },
		{ 64, { 74, 123, 137 } },
		{ 65, { 75 } },
		{ 66, { 77, 84, 161 } },
		{ 74, { 99, 98 } },
		{ 75, { 101, 100 } },
		{ 88, { 129, 130 } },
		{ 98, { 149, 148 } },
		{ 101, { 154, 155, 167, 168 } },
		{ 106, { 172, 173, 174, 185, 194, 209, 225, 226, 232 } },
		{ 116, { 198, 197, 199, 200, 205 } },
		{ 117, { 202, 201, 203, 204, 206 } },
		{ 125, { 231 } },
	};
	for (const auto &[devType, values] : known)
		EXPECT_EQ(listOf(devType), values) << devType;

	size_t count = 0;
	EXPECT_EQ(COSFactory::cosTypesFromDevType(20, nullptr, &count), kOK);
	EXPECT_EQ(count, 22u);

	for (int devType : { 4, 25, 51, 102, 122, 126, 0, -1, INT_MIN, INT_MAX }) {
		count = 99;
		EXPECT_EQ(COSFactory::cosTypesFromDevType(devType, nullptr, &count),
			  kDevTypeUnsupport)
			<< devType;
		EXPECT_EQ(count, 99u) << devType;
	}
	EXPECT_EQ(COSFactory::cosTypesFromDevType(20, nullptr, nullptr), kArgumentBad);

	_COSAPI_COSTYPE values[4] = { -1, -1, -1, -1 };
	count = 4;
	EXPECT_EQ(COSAPI_COSTypesFromDevType(71, values, &count), kOK);
	EXPECT_EQ(count, 3u);
	EXPECT_EQ(std::vector<int>(values, values + 4), (std::vector<int>{ 87, 88, 97, -1 }));
}

TEST(DevTypeTables, ShortListIsNeverOverrun)
{
	_COSAPI_COSTYPE values[5] = { -1, -1, -1, -1, -1 };
	size_t count = 3;
	EXPECT_EQ(COSFactory::cosTypesFromDevType(101, values, &count), kBufferTooSmall);
	EXPECT_EQ(count, 4u);
	for (int v : values)
		EXPECT_EQ(v, -1);

	count = 0;
	EXPECT_EQ(COSFactory::cosTypesFromDevType(5, values, &count), kBufferTooSmall);
	EXPECT_EQ(count, 1u);

	count = 4;
	EXPECT_EQ(COSFactory::cosTypesFromDevType(101, values, &count), kOK);
	EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{ 154, 155, 167, 168, -1 }));
}

/* Each list holds exactly the device types that map to its kind, except
 * 76 and 78, which are connectable but never offered. */
TEST(DevTypeTables, AgreeWithEachOther)
{
	std::map<int, int> kindOf;
	for (int costype = 0; costype <= 233; ++costype) {
		_DEV_DEVTYPE devType = 0;
		if (COSFactory::devTypeFromCOSType(costype, &devType) == kOK)
			kindOf[costype] = devType;
	}
	EXPECT_EQ(kindOf.size(), 230u);

	std::set<int> listed;
	size_t longest = 0;
	size_t kinds = 0;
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
			EXPECT_TRUE(listed.insert(costype).second) << costype << " listed twice";
			ASSERT_TRUE(kindOf.count(costype)) << costype << " in list " << devType;
			EXPECT_EQ(kindOf[costype], devType) << costype;
		}
	}
	EXPECT_EQ(kinds, 117u);
	EXPECT_EQ(longest, 22u);
	for (const auto &[costype, devType] : kindOf) {
		if (costype == 76 || costype == 78)
			EXPECT_FALSE(listed.count(costype)) << costype;
		else
			EXPECT_TRUE(listed.count(costype)) << costype << " of kind " << devType;
	}
}

} /* namespace */
