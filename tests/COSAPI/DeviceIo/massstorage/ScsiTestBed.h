/* A test root with a fake sysfs of SCSI devices and the simulated kernel
 * under the SCSI generic transport. */
#ifndef TESTS_COSAPI_DEVICEIO_MASSSTORAGE_SCSITESTBED_H
#define TESTS_COSAPI_DEVICEIO_MASSSTORAGE_SCSITESTBED_H

#include <string>
#include <vector>

#include "COSAPI/DeviceIo/MassStorage.h"
#include "sim/scsi/ScsiDeviceSim.h"
#include "sim/scsi/ScsiSimSystem.h"
#include "sim/scsi/ScsiSysfsTree.h"
#include "support/TempDir.h"

namespace cosapi {
namespace test {

struct EnumResult {
	DeviceIoRet result = DEVIO_UNKOWN;
	size_t length = 0;
	size_t count = 0;
	std::vector<std::string> paths;
};

class ScsiTestBed
{
public:
	ScsiTestBed() : rootDir_(dir.path()), system(dir.path()), tree(dir.path(), system)
	{
		system.setOrder(sim::ScsiSimSystem::Order::Ascending);
	}

	/* Runs an enumerator with a buffer of the given capacity and splits
	 * the paths it wrote. */
	static EnumResult enumerate(DevEnumDeviceFunc enumerator, size_t capacity = 4096)
	{
		EnumResult out;
		std::vector<char> buffer(capacity + 1, '\x7f');
		out.length = capacity;
		out.result = enumerator(nullptr, buffer.data(), &out.length, &out.count);
		if (out.result != DEVIO_OK)
			return out;
		size_t pos = 0;
		for (size_t i = 0; i < out.count && pos < out.length; ++i) {
			const std::string path(buffer.data() + pos);
			out.paths.push_back(path);
			pos += path.size() + 1;
		}
		return out;
	}

	TempDir dir;

private:
	ScopedRootDir rootDir_;

public:
	sim::ScsiSimSystem system;
	sim::ScsiSysfsTree tree;
};

} /* namespace test */
} /* namespace cosapi */

#endif
