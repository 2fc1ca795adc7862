/* One fingerprint disk of a given device type on a fake sysfs, with the
 * emulated disk behind the SCSI generic transport, connected through
 * COSAPI_Connect. Waits run on the fake clock. */
#ifndef TESTS_COSAPI_DISK_FPDISKBED_H
#define TESTS_COSAPI_DISK_FPDISKBED_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/DeviceIo/massstorage/ScsiTestBed.h"
#include "sim/disk/DiskSim.h"
#include "sim/disk/FpDiskModel.h"
#include "support/FakeClock.h"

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

class FPDiskBed
{
public:
	explicit FPDiskBed(const DiskType &type)
		: type_(type), scsi("KRVN", "FPDisk"), disk(scsi), model(disk, type.kind)
	{
		cosapi::sim::ScsiSysfsDevice entry;
		entry.device = &scsi;
		bed.tree.add(entry);
	}

	~FPDiskBed()
	{
		if (connection)
			COSAPI_DisConnect(connection, nullptr);
		/* A command block the disk does not know fails the test that sent it. */
		for (const DiskBytes &block : disk.unknownBlocks()) {
			std::string text;
			for (uint8_t b : block)
				text += " " + std::to_string(b);
			ADD_FAILURE() << "the disk does not know the command block" << text;
		}
	}

	COSRet connect()
	{
		const auto found = cosapi::test::ScsiTestBed::enumerate(type_.enumerate);
		if (found.paths.size() != 1)
			return COS_UNKOWN;
		_COSAPI_ENUM_ELEMENT element{};
		element.costype = type_.costype;
		std::snprintf(element.path, sizeof(element.path), "%s", found.paths[0].c_str());
		return COSAPI_Connect(&element, nullptr, &connection);
	}

	COSRet disconnect()
	{
		const COSRet ret = COSAPI_DisConnect(connection, nullptr);
		connection = nullptr;
		return ret;
	}

	DiskAPI *diskAPI() const { return connection->instance->diskAPI(); }
	DevAPI *devAPI() const { return connection->instance->devAPI(); }
	void *handle() const { return connection->deviceHandle; }

	/* Command blocks the disk received from the given one on. */
	std::vector<DiskBytes> blocksSince(size_t from) const
	{
		std::vector<DiskBytes> out;
		const auto log = disk.log();
		for (size_t i = from; i < log.size(); ++i)
			out.push_back(log[i].cdb);
		return out;
	}

	const DiskType type_;
	cosapi::test::FakeClock clock;
	cosapi::test::ScsiTestBed bed;
	cosapi::sim::ScsiDeviceSim scsi;
	cosapi::sim::DiskSim disk;
	FpDiskModel model;
	_COSAPIContext *connection = nullptr;
};

} /* namespace fpdisktest */

#endif
