/* The system calls of the SCSI generic transport: directory listings and
 * file status for the sysfs and /dev scans, and open, SG_IO and close on
 * device nodes. Behind a seam so that tests can stand a simulated SCSI
 * device and its device nodes in for the kernel's. */
#ifndef COSAPI_DEVICEIO_SCSISYSTEM_H
#define COSAPI_DEVICEIO_SCSISYSTEM_H

#include <scsi/sg.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace cosapi {
namespace seam {

class ScsiSystem
{
public:
	virtual ~ScsiSystem() = default;

	/* Every entry name of the directory ("." and ".." included) in the
	 * order the directory lists them; false when it cannot be read. */
	virtual bool listDirectory(const std::string &path, std::vector<std::string> &names) = 0;
	/* lstat(2) and stat(2): 0, or -1 with errno set. */
	virtual int lstat(const std::string &path, struct stat &status) = 0;
	virtual int stat(const std::string &path, struct stat &status) = 0;

	/* open(2) of a device node: a descriptor, or -1 with errno set. */
	virtual int open(const std::string &path, int flags) = 0;
	/* ioctl(fd, SG_IO, request): 0, or -1 with errno set. */
	virtual int sgIo(int fd, sg_io_hdr_t &request) = 0;
	virtual int close(int fd) = 0;
};

/* The system implementation (what scsiSystem() gives when none is set). */
ScsiSystem &systemScsiSystem();

/* Current implementation; never null. */
ScsiSystem &scsiSystem();

/* Replace the implementation (nullptr restores the system one); returns the
 * previous one. The caller keeps ownership and keeps it alive while set. */
ScsiSystem *setScsiSystem(ScsiSystem *system);

} /* namespace seam */
} /* namespace cosapi */

#endif
