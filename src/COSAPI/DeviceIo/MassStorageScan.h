/* The sysfs scan of the SCSI generic transport: which entries of
 * "/sys/bus/scsi/devices" are SCSI devices, their order, the vendor check
 * and the way from a SCSI device to the node under "/dev" that serves it.
 *
 * All state lives in the caller's objects, so scans may run concurrently. */
#ifndef COSAPI_DEVICEIO_MASSSTORAGESCAN_H
#define COSAPI_DEVICEIO_MASSSTORAGESCAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/MassStorage.h"

namespace cosapi {
namespace massstorage {

/* Kind of device node behind a class entry of a SCSI device. */
enum class NodeKind { Block, Character };

/* A SCSI address "host:channel:target:lun". */
struct Hctl {
	uint64_t host = 0;
	uint64_t channel = 0;
	uint64_t target = 0;
	uint64_t lun = 0;
};

/* The class entry chosen so far while a device directory is listed. */
struct NonSgChoice {
	bool found = false;
	std::string name;
	NodeKind kind = NodeKind::Character;
};

/* Entries of the scan directory that name SCSI devices. */
bool MassStorage_Inner_scandir_select(const std::string &name);
/* Four colon-separated decimal numbers and nothing else. */
bool MassStorage_Inner_parse_colon_list(const std::string &name, Hctl &hctl);
/* Order of two entries: negative when left comes first, positive when
 * right does, 0 when equal. Names that are not SCSI addresses come after
 * those that are and keep their listing order among themselves. */
int MassStorage_Inner_cmp_hctl(const std::string &left, const std::string &right);
void MassStorage_Inner_scandir_sort(std::vector<std::string> &names);

/* First line of an attribute file, without its line end. */
bool MassStorage_Inner_GetFileValue(const std::string &path, std::string &value);

/* Looks at one entry of a device directory and updates the choice; true
 * when the entry was accepted as a class entry. */
bool MassStorage_Inner_scandir_non_sg_select(const std::string &directory,
					     const std::string &name, NonSgChoice &choice);
/* Chooses the class entry of the device directory; false when none. */
bool MassStorage_Inner_non_sg_scan(const std::string &directory, NonSgChoice &choice);
/* Symbolic links, and directories whose names do not begin with a dot. */
bool MassStorage_Inner_scandir_first_sg_select(const std::string &directory,
					       const std::string &name);
/* The first such entry of the directory; false when none. */
bool MassStorage_Inner_first_sg_scan(const std::string &directory, std::string &first);
/* directory + "/" + name when that is a directory (not following a link
 * at its end); the process's working directory is left alone. */
bool MassStorage_Inner_if_directory_chdir(const std::string &directory, const std::string &name,
					  std::string &joined);
/* "/dev/" + the name of the newest node of the kind with the numbers. */
DeviceIoRet MassStorage_Inner_get_dev_node(NodeKind kind, unsigned major, unsigned minor,
					   std::string &path);

/* The vendor check and node lookup of one SCSI device under directory;
 * on success entry is replaced by the device node path. */
DeviceIoRet MassStorage_Inner_IsValidDevice(const char *directory, char *entry, size_t entrySize,
					    const char *const *vendors, size_t vendorCount);
/* The scan of directory with the validator, results as the enumerators
 * report them. */
DeviceIoRet MassStorage_Inner_ScanDevice(const char *directory, MassStorage_ValidatorFunc validator,
					 char *buffer, size_t *length, size_t *count);

} /* namespace massstorage */
} /* namespace cosapi */

#endif
