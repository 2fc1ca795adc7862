/* A sysfs tree of SCSI devices under a test root, laid out as the kernel
 * does: "/sys/bus/scsi/devices/H:C:T:L" links to the device directory with
 * its "type" and "vendor" attributes and its class entries (a "block"
 * directory with the disk, a "scsi_generic" directory with the sg node, or
 * the older "block:<disk>" link), each with a "dev" attribute; the host
 * and target entries sit beside the devices. The device nodes are added to
 * the ScsiSimSystem. */
#ifndef TESTS_SIM_SCSI_SCSISYSFSTREE_H
#define TESTS_SIM_SCSI_SCSISYSFSTREE_H

#include <string>

namespace cosapi {
namespace sim {

class ScsiDeviceSim;
class ScsiSimSystem;

/* One SCSI device as sysfs shows it. */
struct ScsiSysfsDevice {
	std::string address = "0:0:0:0"; /* host:channel:target:lun */
	std::string type = "0";          /* the attribute's text */
	std::string vendor = "KRVN    "; /* padded to 8 as INQUIRY gives it */
	/* Block disk ("" for none), its numbers, and whether sysfs shows it
	 * the older way, as a "block:<name>" link in the device directory. */
	std::string disk = "sdb";
	unsigned diskMajor = 8;
	unsigned diskMinor = 16;
	bool oldLayout = false;
	/* SCSI generic node ("" for none). */
	std::string generic = "sg1";
	unsigned genericMajor = 21;
	unsigned genericMinor = 1;
	/* Add the nodes under /dev (with the device behind them). */
	bool nodes = true;
	ScsiDeviceSim *device = nullptr;
};

class ScsiSysfsTree
{
public:
	/* root: the test root; system: where the device nodes go. */
	ScsiSysfsTree(const std::string &root, ScsiSimSystem &system);

	/* Returns the device directory (under the root). */
	std::string add(const ScsiSysfsDevice &device);
	/* An attribute file of the device directory, replaced or removed. */
	void writeAttribute(const std::string &address, const std::string &relative,
			    const std::string &content);
	void removeAttribute(const std::string &address, const std::string &relative);

	/* "/sys/bus/scsi/devices" under the root. */
	std::string scanDirectory() const;
	std::string deviceDirectory(const std::string &address) const;

private:
	void write(const std::string &path, const std::string &content) const;
	void link(const std::string &target, const std::string &path) const;

	const std::string root_;
	ScsiSimSystem &system_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
