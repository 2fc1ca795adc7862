/*
 * Builds, under a test root, the sysfs entries that a SCSI scan reads. add() makes a device
 * directory under a fixed PCI/USB host and target chain, writes its attributes and class entries,
 * and links the device, host and target names into the bus scan directory. It also registers the
 * matching /dev nodes with the ScsiSimSystem. writeAttribute and removeAttribute later change
 * single files of a device already added, which they find again by address through
 * deviceDirectory.
 */
#include "sim/scsi/ScsiSysfsTree.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "sim/scsi/ScsiSimSystem.h"

namespace fs = std::filesystem;

namespace cosapi {
namespace sim {

namespace {

// Gives the host number, the text before the first colon: "2:0:1:0" gives "2". An address with no
// colon is returned whole.
std::string hostOf(const std::string &address)
{
	return address.substr(0, address.find(':'));
}

/* "H:C:T" of "H:C:T:L". */
std::string targetOf(const std::string &address)
{
	// For "2:0:1:0", rfind finds the last colon, which gives "2:0:1".
	return address.substr(0, address.rfind(':'));
}

// Gives the text of a "dev" attribute: 8 and 16 give "8:16\n".
std::string devText(unsigned major, unsigned minor)
{
	return std::to_string(major) + ":" + std::to_string(minor) + "\n";
}

} /* namespace */

ScsiSysfsTree::ScsiSysfsTree(const std::string &root, ScsiSimSystem &system)
	: root_(root), system_(system)
{
	// The scan directory exists from the start, so a listing made before any add() finds it empty
	// rather than missing.
	fs::create_directories(scanDirectory());
}

std::string ScsiSysfsTree::scanDirectory() const
{
	return root_ + "/sys/bus/scsi/devices";
}

std::string ScsiSysfsTree::deviceDirectory(const std::string &address) const
{
	const std::string host = "host" + hostOf(address);
	// For "2:0:1:0" this gives ".../host2/target2:0:1/2:0:1:0". The device's parent is its target
	// and the target's parent is its host, which add() relies on when it builds the host and
	// target links.
	return root_ + "/sys/devices/pci0000:00/usb1/" + host + "/target" + targetOf(address) + "/" +
	       address;
}

void ScsiSysfsTree::write(const std::string &path, const std::string &content) const
{
	// Missing parent directories are created, and trunc replaces earlier content, so
	// writeAttribute overwrites an attribute that add() wrote.
	fs::create_directories(fs::path(path).parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << content;
	// The stream state is checked after the write, so a failed open and a failed write both throw.
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

void ScsiSysfsTree::link(const std::string &target, const std::string &path) const
{
	std::error_code ec;
	// An existing link is kept as it is. A second device on the same host or target therefore does
	// not reach create_symlink, which throws when the path already exists.
	if (fs::is_symlink(path, ec))
		return;
	fs::create_directories(fs::path(path).parent_path());
	fs::create_symlink(target, path);
}

std::string ScsiSysfsTree::add(const ScsiSysfsDevice &device)
{
	const std::string dir = deviceDirectory(device.address);
	fs::create_directories(dir);
	write(dir + "/type", device.type + "\n");
	write(dir + "/vendor", device.vendor + "\n");
	write(dir + "/model", "Disk            \n");

	/* The bus lists the device, its host and its target, as links. */
	const std::string host = fs::path(dir).parent_path().parent_path().string();
	const std::string target = fs::path(dir).parent_path().string();
	// This link and the two below are made in the same scan directory, beside the device entries.
	link(dir, scanDirectory() + "/" + device.address);
	link(host, scanDirectory() + "/host" + hostOf(device.address));
	link(target, scanDirectory() + "/target" + targetOf(device.address));

	// An empty disk name gives no block entry and no /dev node for a disk.
	if (!device.disk.empty()) {
		// In the older layout, the disk's "dev" lives under /sys/block/<disk>, and the device
		// directory holds a "block:<disk>" link to it. The newer layout nests the disk under
		// "block/<disk>" in the device directory.
		if (device.oldLayout) {
			const std::string block = root_ + "/sys/block/" + device.disk;
			write(block + "/dev", devText(device.diskMajor, device.diskMinor));
			link(block, dir + "/block:" + device.disk);
		} else {
			write(dir + "/block/" + device.disk + "/dev",
			      devText(device.diskMajor, device.diskMinor));
			write(dir + "/block/" + device.disk + "/size", "2048\n");
		}
		// With nodes false, the sysfs entries exist but /dev has nothing for them.
		if (device.nodes)
			system_.addNode(device.disk, true, device.diskMajor, device.diskMinor, 1000,
					device.device);
	}
	if (!device.generic.empty()) {
		write(dir + "/scsi_generic/" + device.generic + "/dev",
		      devText(device.genericMajor, device.genericMinor));
		// The generic node is added as a character node (block false), with the same device as the
		// disk.
		if (device.nodes)
			system_.addNode(device.generic, false, device.genericMajor,
					device.genericMinor, 1000, device.device);
	}
	/* Entries that are no class entry of the device. */
	fs::create_directories(dir + "/power");
	write(dir + "/uevent", "DEVTYPE=scsi_device\n");
	return dir;
}

void ScsiSysfsTree::writeAttribute(const std::string &address, const std::string &relative,
				   const std::string &content)
{
	write(deviceDirectory(address) + "/" + relative, content);
}

void ScsiSysfsTree::removeAttribute(const std::string &address, const std::string &relative)
{
	// Removing an attribute that is not there is no error, because fs::remove returns false in
	// that case.
	fs::remove(deviceDirectory(address) + "/" + relative);
}

} /* namespace sim */
} /* namespace cosapi */
