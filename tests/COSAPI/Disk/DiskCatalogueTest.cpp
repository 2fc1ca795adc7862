/* The catalogue rows of the Lumo, QELM, tax and secure disks: the device
 * kind each device type opens, the adapter and API classes of its bundle;
 * and the retired disk device types, which keep a device kind but build no
 * bundle. */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "COSAPI/CommandChannel/BaseAPIEx_Lumo.h"
#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SafeDisk.h"
#include "COSAPI/Disk/AuthAPI_FPDiskQELM.h"
#include "COSAPI/Disk/AuthAPI_LumoDisk.h"
#include "COSAPI/Disk/AuthAPI_Safe2Disk.h"
#include "COSAPI/Disk/DevAPI_FPDiskQELM.h"
#include "COSAPI/Disk/DevAPI_LumoDisk.h"
#include "COSAPI/Disk/DevAPI_SafeDisk.h"
#include "COSAPI/Disk/DiskAPI_FPDiskQELM.h"
#include "COSAPI/Disk/DiskAPI_LumoDisk.h"
#include "COSAPI/Disk/DiskAPI_Safe2Disk.h"
#include "COSAPI/Disk/FPAPI_FPDiskQELM.h"
#include "COSAPI/Disk/FPAPI_LumoDisk.h"
#include "COSAPI/Disk/TaxAPI_TaxDisk.h"
#include "COSAPI/Factory/COSFactory.h"
#include "COSAPI/Factory/COSInstance.h"
#include "DiskBundleRow.h"

namespace {

using Row = disktest::DiskBundleRow;

// Each row goes through expectBundle, which first checks that devTypeFromCOSType maps the costype
// to the row's device kind and then compares the dynamic class of each of the instance's six APIs
// with the row, where a null type_info expects no object at all.
TEST(DiskCatalogue, EachTypeBuildsItsClasses)
{
	// The costype and device kind of these three template rows are zero because only their class
	// pointers are copied into the real rows below; the templates themselves are never checked.
	const Row lumo = { 0, 0, &typeid(BaseAPIEx_Lumo), &typeid(DevAPI_LumoDisk),
			   &typeid(FPAPI_LumoDisk), &typeid(AuthAPI_LumoDisk), &typeid(DiskAPI_LumoDisk),
			   nullptr };
	const Row qelm = { 0, 0, &typeid(BaseAPIEx_LumoKV), &typeid(DevAPI_FPDiskQELM),
			   &typeid(FPAPI_FPDiskQELM), &typeid(AuthAPI_FPDiskQELM),
			   &typeid(DiskAPI_FPDiskQELM), nullptr };
	// The secure disk bundle has no fingerprint or auth API, so both fields stay null and
	// expectBundle expects an empty class name for them.
	const Row safe = { 0, 0, &typeid(BaseAPIEx_SafeDisk), &typeid(DevAPI_SafeDisk), nullptr,
			   nullptr, &typeid(DiskAPI_SafeDisk), nullptr };
	// Each row pairs a costype with the device kind it opens, e.g. costype 13 opens kind 17.
	// Costype 59 uses the QELM classes plus a tax API, and costype 175 keeps the secure adapter
	// and device API but swaps in the Safe2Disk auth and disk classes.
	const Row rows[] = {
		{ 13, 17, lumo.adapter, lumo.dev, lumo.fp, lumo.auth, lumo.disk, nullptr },
		{ 14, 18, lumo.adapter, lumo.dev, lumo.fp, lumo.auth, lumo.disk, nullptr },
		{ 15, 19, lumo.adapter, lumo.dev, lumo.fp, lumo.auth, lumo.disk, nullptr },
		{ 17, 23, qelm.adapter, qelm.dev, qelm.fp, qelm.auth, qelm.disk, nullptr },
		{ 59, 50, qelm.adapter, qelm.dev, qelm.fp, qelm.auth, qelm.disk, &typeid(TaxAPI_TaxDisk) },
		{ 19, 24, safe.adapter, safe.dev, nullptr, nullptr, safe.disk, nullptr },
		{ 50, 43, safe.adapter, safe.dev, nullptr, nullptr, safe.disk, nullptr },
		{ 175, 107, safe.adapter, safe.dev, nullptr, &typeid(AuthAPI_Safe2Disk),
		  &typeid(DiskAPI_Safe2Disk), nullptr },
	};
	// A fatal assertion inside expectBundle only returns from that call, so the loop still checks
	// the rows that follow a broken one.
	for (const Row &row : rows)
		disktest::expectBundle(row);
}

// A retired costype still maps to its device kind, but the factory refuses with COS_NOT_SUPPORTED
// and writes no instance.
TEST(DiskCatalogue, RetiredTypesKeepTheirDeviceKindButBuildNothing)
{
	const struct {
		_COSAPI_COSTYPE costype;
		_DEV_DEVTYPE devType;
	} retired[] = { { 3, 7 }, { 4, 8 }, { 5, 9 }, { 6, 10 }, { 8, 12 },
			{ 10, 14 }, { 11, 15 }, { 12, 16 }, { 18, 20 } };
	for (const auto &r : retired) {
		SCOPED_TRACE(r.costype);
		_DEV_DEVTYPE devType = 0;
		// Unlike the EXPECTs in this loop, this ASSERT ends the whole test at the first retired
		// costype that has lost its mapping.
		ASSERT_EQ(COSFactory::devTypeFromCOSType(r.costype, &devType), COS_OK);
		EXPECT_EQ(devType, r.devType);
		COSInstance *instance = nullptr;
		EXPECT_EQ(COSFactory::getCOSInstance(nullptr, r.costype, &instance), COS_NOT_SUPPORTED);
		// The pointer started null, so this confirms the refusal did not store a partly built
		// instance.
		EXPECT_EQ(instance, nullptr);
	}
}

} /* namespace */
