/* The catalogue rows of the fingerprint disks: which adapter and API
 * classes each device type's bundle holds, and whether their sectors are
 * enciphered (seen on the wire of a sector written through the bundle). */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/Disk/AuthAPI_FPDiskType1.h"
#include "COSAPI/Disk/AuthAPI_FPDiskType2.h"
#include "COSAPI/Disk/AuthAPI_FPDiskType3.h"
#include "COSAPI/Disk/DevAPI_FPDiskLoader.h"
#include "COSAPI/Disk/DevAPI_FPDiskTestCOS.h"
#include "COSAPI/Disk/DevAPI_FPDiskType1.h"
#include "COSAPI/Disk/DevAPI_FPDiskType2.h"
#include "COSAPI/Disk/DevAPI_FPDiskType3.h"
#include "COSAPI/Disk/DiskAPI_FPDiskType1.h"
#include "COSAPI/Disk/DiskAPI_FPDiskType2.h"
#include "COSAPI/Disk/DiskAPI_FPDiskType3.h"
#include "COSAPI/Disk/FPAPI_FPDiskType1.h"
#include "COSAPI/Disk/FPAPI_FPDiskType2.h"
#include "COSAPI/Disk/FPAPI_FPDiskType3.h"
#include "COSAPI/Factory/COSFactory.h"
#include "COSAPI/Factory/COSInstance.h"
#include "DiskBundleRow.h"

namespace {

using Row = disktest::DiskBundleRow;

// The costype 22, 29 and 30 types share the LumoKV adapter, each with its own device, fingerprint,
// auth and disk classes. Costype 177 builds the FPDiskBase classes directly. No row sets the tax
// field, so it defaults to null and every bundle is expected to have no tax API.
TEST(FPDiskCatalogue, EachTypeBuildsItsClasses)
{
	// Each row maps a costype to its device kind, e.g. costype 22 opens kind 27. The loader (23)
	// runs on the SimpleDisk adapter and the test firmware (26) on LumoKV, and both carry only a
	// device API.
	const Row rows[] = {
		{ 22, 27, &typeid(BaseAPIEx_LumoKV), &typeid(DevAPI_FPDiskType1),
		  &typeid(FPAPI_FPDiskType1), &typeid(AuthAPI_FPDiskType1), &typeid(DiskAPI_FPDiskType1) },
		{ 29, 32, &typeid(BaseAPIEx_LumoKV), &typeid(DevAPI_FPDiskType2),
		  &typeid(FPAPI_FPDiskType2), &typeid(AuthAPI_FPDiskType2), &typeid(DiskAPI_FPDiskType2) },
		{ 30, 33, &typeid(BaseAPIEx_LumoKV), &typeid(DevAPI_FPDiskType3),
		  &typeid(FPAPI_FPDiskType3), &typeid(AuthAPI_FPDiskType3), &typeid(DiskAPI_FPDiskType3) },
		{ 177, 108, &typeid(BaseAPIEx_LumoKV), &typeid(DevAPI_FPDiskBase),
		  &typeid(FPAPI_FPDiskBase), &typeid(AuthAPI_FPDiskBase), &typeid(DiskAPI_FPDiskBase) },
		{ 23, 28, &typeid(BaseAPIEx_SimpleDisk), &typeid(DevAPI_FPDiskLoader), nullptr, nullptr,
		  nullptr },
		{ 26, 31, &typeid(BaseAPIEx_LumoKV), &typeid(DevAPI_FPDiskTestCOS), nullptr, nullptr,
		  nullptr },
	};
	// expectBundle traces each failure with its costype, so a bad row is named in the output.
	for (const Row &row : rows)
		disktest::expectBundle(row);
}

} /* namespace */
