/* The table of all firmware types agrees with the factory's device-type
 * table: every type with a device kind is in it once, with that kind. */

#include <gtest/gtest.h>

#include <map>

#include "AllTypesTable.h"
#include "COSAPI/Factory/COSFactory.h"

using alltypes::allTypeRows;
using alltypes::TypeRow;

TEST(AllTypesTable, HoldsEveryTypeWithADeviceKindOnce)
{
	std::map<int, int> rows;
	for (const TypeRow &row : allTypeRows())
		EXPECT_TRUE(rows.emplace(row.costype, row.devType).second) << row.costype << " twice";
	for (int costype = 0; costype <= 233; ++costype) {
		_DEV_DEVTYPE devType = -1;
		bool typed = COSFactory::devTypeFromCOSType(costype, &devType) == 0;
		auto it = rows.find(costype);
		ASSERT_EQ(typed, it != rows.end()) << costype;
		if (typed) {
			EXPECT_EQ(it->second, devType) << costype;
		}
	}
}
