/* One catalogue row of a disk device type: the device kind it opens and
 * the dynamic classes of its bundle (null: none); and the check of a row
 * against what the factory builds. */
#ifndef TESTS_COSAPI_DISK_DISKBUNDLEROW_H
#define TESTS_COSAPI_DISK_DISKBUNDLEROW_H

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "COSAPI/Factory/COSFactory.h"
#include "COSAPI/Factory/COSInstance.h"

namespace disktest {

struct DiskBundleRow {
	_COSAPI_COSTYPE costype;
	_DEV_DEVTYPE devType;
	const std::type_info *adapter;
	const std::type_info *dev;
	const std::type_info *fp;
	const std::type_info *auth;
	const std::type_info *disk;
	const std::type_info *tax = nullptr;
};

/* The dynamic class of an object, or "" for none. */
template <typename T>
std::string of(T *object)
{
	return object ? typeid(*object).name() : "";
}

inline std::string name(const std::type_info *type)
{
	return type ? type->name() : "";
}

inline void expectBundle(const DiskBundleRow &row)
{
	SCOPED_TRACE(row.costype);
	_DEV_DEVTYPE devType = 0;
	ASSERT_EQ(COSFactory::devTypeFromCOSType(row.costype, &devType), COS_OK);
	EXPECT_EQ(devType, row.devType);
	COSInstance *instance = nullptr;
	ASSERT_EQ(COSFactory::getCOSInstance(nullptr, row.costype, &instance), COS_OK);
	ASSERT_NE(instance, nullptr);
	EXPECT_EQ(of(instance->baseAPI()), name(row.adapter));
	EXPECT_EQ(of(instance->devAPI()), name(row.dev));
	EXPECT_EQ(of(instance->fpAPI()), name(row.fp));
	EXPECT_EQ(of(instance->authAPI()), name(row.auth));
	EXPECT_EQ(of(instance->diskAPI()), name(row.disk));
	EXPECT_EQ(of(instance->taxAPI()), name(row.tax));
	EXPECT_EQ(COSFactory::releaseCOSInstance(instance), COS_OK);
}

} /* namespace disktest */

#endif
