/* One fingerprint disk of a given device type on a fake sysfs, with the
 * emulated disk behind the SCSI generic transport, connected through
 * COSAPI_Connect. Waits run on the fake clock. */
#ifndef TESTS_COSAPI_DISK_FPDISKBED_H
#define TESTS_COSAPI_DISK_FPDISKBED_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "ModelDiskBed.h"
#include "sim/disk/FpDiskModel.h"

namespace fpdisktest {

using cosapi::sim::DiskBytes;
using cosapi::sim::FpDiskModel;

struct DiskType {
	const char *name;
	_COSAPI_COSTYPE costype;
	DevEnumDeviceFunc enumerate;
	FpDiskModel::Kind kind;
};

inline const std::vector<DiskType> &diskTypes()
{
	static const std::vector<DiskType> types = {
		{ "Type1", 22, MassStorage_EnumDevice_OstelDisk1_Ex, FpDiskModel::Kind::Type1 },
		{ "Type2", 29, MassStorage_EnumDevice_OstelDisk2_Ex, FpDiskModel::Kind::Type2 },
		{ "Type3", 30, MassStorage_EnumDevice_OstelDisk3_Ex, FpDiskModel::Kind::Type3 },
		{ "Plain", 177, MassStorage_EnumDevice_KVDisk_Ex, FpDiskModel::Kind::Plain },
	};
	return types;
}

inline std::string typeName(const ::testing::TestParamInfo<DiskType> &info)
{
	return info.param.name;
}

/* The fingerprint disk's bed: its model behind a disk that calls itself
 * "FPDisk". */
class FPDiskBed : public disktest::ModelDiskBed<FpDiskModel>
{
public:
	explicit FPDiskBed(const DiskType &type)
		: ModelDiskBed(type.costype, type.enumerate, type.kind, "KRVN", "FPDisk")
	{
	}
};

} /* namespace fpdisktest */

#endif
