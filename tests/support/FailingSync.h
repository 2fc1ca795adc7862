/* Makes the syncs of durable files fail for the scope: the sync of the
 * directory that holds a name, of the written file, or both, with the given
 * errno values (0: the real sync). Counts the calls. */
#ifndef TESTS_SUPPORT_FAILINGSYNC_H
#define TESTS_SUPPORT_FAILINGSYNC_H

#include <atomic>
#include <cerrno>

#include <unistd.h>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"

namespace cosapi {
namespace test {

class FailingSync : public seam::SyncApi
{
public:
	explicit FailingSync(int directoryError, int fileError = 0)
		: directoryError_(directoryError), fileError_(fileError),
		  previous_(seam::setSyncApi(this))
	{
	}
	~FailingSync() override { seam::setSyncApi(previous_); }
	FailingSync(const FailingSync &) = delete;
	FailingSync &operator=(const FailingSync &) = delete;

	int syncFile(int fd) override
	{
		++files;
		return fileError_ ? fileError_ : real(fd);
	}
	int syncDirectory(int fd) override
	{
		++directories;
		return directoryError_ ? directoryError_ : real(fd);
	}

	std::atomic<int> files{ 0 };
	std::atomic<int> directories{ 0 };

private:
	static int real(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

	const int directoryError_;
	const int fileError_;
	seam::SyncApi *previous_;
};

} /* namespace test */
} /* namespace cosapi */

#endif
