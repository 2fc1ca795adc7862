/* One disk of a given device type on a fake sysfs, with a disk model behind
 * the emulated disk under the SCSI generic transport, connected through
 * COSAPI_Connect. Waits run on the fake clock. Also the enrolment poll the
 * disk road tests share. */
#ifndef TESTS_COSAPI_DISK_MODELDISKBED_H
#define TESTS_COSAPI_DISK_MODELDISKBED_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/massstorage/ScsiTestBed.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/disk/DiskSim.h"
#include "support/FakeClock.h"

namespace disktest {

using cosapi::sim::DiskBytes;

/* Polls an enrolment to its end, as a caller would; at most 20 polls. */
inline COSRet finishEnrolment(_COSAPIContext *connection, _COSAPI_FPRecord &record,
			      std::vector<COSRet> &seen)
{
	for (int i = 0; i < 20; ++i) {
		const COSRet ret = COSAPI_GetEnrollFPState(connection, nullptr, &record);
		seen.push_back(ret);
		if (ret != COS_DEV_WAITING && ret != COS_DEV_FP_GOOD_FINGER)
			return ret;
	}
	return COS_DEV_TIMEOUT;
}

template<typename Model>
class ModelDiskBed
{
public:
	ModelDiskBed(_COSAPI_COSTYPE costype, DevEnumDeviceFunc enumerate, typename Model::Kind kind,
		     const char *vendor = "KRVN", const char *product = "Disk")
		: costype_(costype), enumerate_(enumerate), scsi(vendor, product), disk(scsi),
		  model(disk, kind)
	{
		cosapi::sim::ScsiSysfsDevice entry;
		entry.device = &scsi;
		entry.vendor = vendor;
		entry.vendor.resize(8, ' ');
		bed.tree.add(entry);
	}

	~ModelDiskBed()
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
		const auto found = cosapi::test::ScsiTestBed::enumerate(enumerate_);
		if (found.paths.size() != 1)
			return COS_UNKOWN;
		_COSAPI_ENUM_ELEMENT element{};
		element.costype = costype_;
		std::snprintf(element.path, sizeof(element.path), "%s", found.paths[0].c_str());
		return COSAPI_Connect(&element, nullptr, &connection);
	}

	COSRet disconnect()
	{
		const COSRet ret = COSAPI_DisConnect(connection, nullptr);
		connection = nullptr;
		return ret;
	}

	DevAPI *devAPI() const { return connection->instance->devAPI(); }
	DiskAPI *diskAPI() const { return connection->instance->diskAPI(); }
	TaxAPI *taxAPI() const { return connection->instance->taxAPI(); }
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

	/* The framed disk commands received from the given one on. */
	std::vector<cosapi::sim::DiskSector> sectorsSince(size_t from) const
	{
		const auto all = disk.sectors();
		return std::vector<cosapi::sim::DiskSector>(all.begin() + static_cast<long>(from),
							    all.end());
	}

	const _COSAPI_COSTYPE costype_;
	const DevEnumDeviceFunc enumerate_;
	cosapi::test::FakeClock clock;
	cosapi::test::ScsiTestBed bed;
	cosapi::sim::ScsiDeviceSim scsi;
	cosapi::sim::DiskSim disk;
	Model model;
	_COSAPIContext *connection = nullptr;
};

} /* namespace disktest */

#endif
