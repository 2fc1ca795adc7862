/*
 * Walks the sysfs SCSI device directory to list the device nodes of accepted SCSI disks and CD
 * drives. ScanDevice lists the directory, keeps the names that look like SCSI addresses, sorts
 * them numerically and passes each to a validator. IsValidDevice is such a validator: it reads the
 * type and vendor attributes, chooses a class entry, reads its major:minor numbers and finds the
 * newest matching node under /dev. Listings and file status go through the scsiSystem seam; fopen
 * and realpath do not. The accepted paths are packed NUL-separated into the caller's buffer,
 * followed by one closing NUL.
 */
#include "COSAPI/DeviceIo/MassStorageScan.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/DeviceIo/MassStorageWire.h"
#include "COSAPI/DeviceIo/ScsiSystem.h"

namespace cosapi {
namespace massstorage {

namespace {

/* sysfs attributes are at most a page; a first line longer than this is
 * not one of the attributes read here. */
constexpr size_t kAttributeSize = 4096;

struct FileCloser {
	void operator()(FILE *file) const { std::fclose(file); }
};
struct MallocFreer {
	void operator()(char *text) const { std::free(text); }
};

bool startsWith(const std::string &text, const char *prefix)
{
	return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool contains(const std::string &text, const char *part)
{
	return text.find(part) != std::string::npos;
}

std::string join(const std::string &directory, const std::string &name)
{
	return directory + "/" + name;
}

bool isDigit(char c)
{
	return c >= '0' && c <= '9';
}

/* Decimal digits at pos (at least one), value bounded by limit. */
bool parseNumber(const std::string &text, size_t &pos, uint64_t limit, uint64_t &value)
{
	const size_t start = pos;
	uint64_t v = 0;
	while (pos < text.size() && isDigit(text[pos])) {
		// The limit is checked after every digit. With limit 100, "123" reaches 1, then 12, then
		// 123 and fails there. The limits used here are at most UINT_MAX, so v * 10 stays within
		// 64 bits.
		v = v * 10 + static_cast<uint64_t>(text[pos] - '0');
		if (v > limit)
			return false;
		pos++;
	}
	// An empty run, as at a colon or at the end of the text, is not a number; pos is left at
	// start.
	if (pos == start)
		return false;
	value = v;
	return true;
}

std::string trimmed(const std::string &text)
{
	const char *space = " \t\r\n";
	const size_t first = text.find_first_not_of(space);
	if (first == std::string::npos)
		return std::string();
	const size_t last = text.find_last_not_of(space);
	return text.substr(first, last - first + 1);
}

/* The peripheral device type: a decimal number. */
bool parseType(const std::string &text, int &type)
{
	const std::string value = trimmed(text);
	size_t pos = 0;
	uint64_t number = 0;
	// pos must reach the end of the trimmed text, so "0 x" stops at 1 of 3 and fails, and "-1"
	// fails at its first character.
	if (!parseNumber(value, pos, INT_MAX, number) || pos != value.size())
		return false;
	type = static_cast<int>(number);
	return true;
}

/* "major:minor" of a device attribute. */
bool parseDevNumbers(const std::string &text, unsigned &major, unsigned &minor)
{
	const std::string value = trimmed(text);
	size_t pos = 0;
	uint64_t ma = 0;
	uint64_t mi = 0;
	// For "8:16" the major run stops at the colon and pos then steps over it. The minor run must
	// end the text, giving 8 and 16.
	if (!parseNumber(value, pos, UINT_MAX, ma) || pos >= value.size() || value[pos] != ':')
		return false;
	pos++;
	if (!parseNumber(value, pos, UINT_MAX, mi) || pos != value.size())
		return false;
	major = static_cast<unsigned>(ma);
	minor = static_cast<unsigned>(mi);
	return true;
}

bool laterOrSame(const struct timespec &a, const struct timespec &b)
{
	// Equal times also count as later, so among nodes with the same time the one listed last wins.
	return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

} /* namespace */

bool MassStorage_Inner_scandir_select(const std::string &name)
{
	// "1:0:0:0" passes and "host1" fails for lack of a colon. A name containing "mt", "ot" or
	// "gen" anywhere, or starting with "host" or "target", is dropped even when it has a colon.
	if (!contains(name, ":"))
		return false;
	if (contains(name, "mt") || contains(name, "ot") || contains(name, "gen"))
		return false;
	return !startsWith(name, "host") && !startsWith(name, "target");
}

bool MassStorage_Inner_parse_colon_list(const std::string &name, Hctl &hctl)
{
	Hctl parsed;
	uint64_t *fields[4] = { &parsed.host, &parsed.channel, &parsed.target, &parsed.lun };
	size_t pos = 0;
	for (int i = 0; i < 4; ++i) {
		if (i > 0) {
			// Each field after the first needs a colon directly before it, so "1:0:0" fails here
			// on the fourth field.
			if (pos >= name.size() || name[pos] != ':')
				return false;
			pos++;
		}
		if (!parseNumber(name, pos, UINT32_MAX, *fields[i]))
			return false;
	}
	if (pos != name.size())
		return false;
	// hctl is written only after all four fields parsed with nothing left over.
	hctl = parsed;
	return true;
}

int MassStorage_Inner_cmp_hctl(const std::string &left, const std::string &right)
{
	Hctl l;
	Hctl r;
	const bool leftOk = MassStorage_Inner_parse_colon_list(left, l);
	const bool rightOk = MassStorage_Inner_parse_colon_list(right, r);
	/* A consistent order even for names that are no SCSI address, so the
	 * sort never sees a contradiction. */
	if (!leftOk || !rightOk)
		return leftOk ? -1 : (rightOk ? 1 : 0);
	// The compare is numeric, field by field: "2:0:0:0" comes before "10:0:0:0" because 2 < 10,
	// where a string compare would put "10" first.
	const uint64_t a[4] = { l.host, l.channel, l.target, l.lun };
	const uint64_t b[4] = { r.host, r.channel, r.target, r.lun };
	for (int i = 0; i < 4; ++i) {
		if (a[i] != b[i])
			return a[i] < b[i] ? -1 : 1;
	}
	return 0;
}

void MassStorage_Inner_scandir_sort(std::vector<std::string> &names)
{
	// stable_sort keeps the listing order of names that compare equal, and every pair of
	// non-address names compares equal.
	std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
		return MassStorage_Inner_cmp_hctl(a, b) < 0;
	});
}

bool MassStorage_Inner_GetFileValue(const std::string &path, std::string &value)
{
	// The "e" mode flag of glibc opens the file close-on-exec.
	std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "re"));
	if (!file)
		return false;
	char line[kAttributeSize];
	// An empty file gives false. A first line holding only a line end gives true with an empty
	// value.
	if (!std::fgets(line, sizeof(line), file.get()))
		return false;
	size_t length = std::strlen(line);
	if (length > 0 && line[length - 1] == '\n')
		length--;
	value.assign(line, length);
	return true;
}

bool MassStorage_Inner_scandir_non_sg_select(const std::string &directory,
					     const std::string &name, NonSgChoice &choice)
{
	struct stat status;
	if (name.empty() || seam::scsiSystem().lstat(join(directory, name), status) != 0)
		return false;
	const bool link = S_ISLNK(status.st_mode);
	// A link is accepted whatever its name; any other entry must be a directory whose name does
	// not start with a dot, so "." and ".." are skipped.
	if (!link && !(S_ISDIR(status.st_mode) && name[0] != '.'))
		return false;

	NodeKind kind;
	if (startsWith(name, "scsi_changer") || name == "tape" ||
	    (startsWith(name, "scsi_tape:st") && isDigit(name.back())) ||
	    startsWith(name, "onstream_tape:os"))
		kind = NodeKind::Character;
	else if (startsWith(name, "block"))
		kind = NodeKind::Block;
	else if (name == "scsi_generic")
		kind = NodeKind::Character;
	else
		return false;

	/* The generic node is the last resort: any other node of the device
	 * replaces it. */
	if (!choice.found || choice.name == "scsi_generic") {
		// Listing "scsi_generic" and then "block" ends with the block entry. The reverse order
		// also keeps the block entry, and of two non-generic entries the first one stays.
		choice.found = true;
		choice.name = name;
		choice.kind = kind;
	}
	return true;
}

bool MassStorage_Inner_non_sg_scan(const std::string &directory, NonSgChoice &choice)
{
	std::vector<std::string> names;
	if (!seam::scsiSystem().listDirectory(directory, names))
		return false;
	// Every entry is examined even after a choice is made, so a later non-generic entry can still
	// replace the generic one.
	for (const std::string &name : names)
		(void)MassStorage_Inner_scandir_non_sg_select(directory, name, choice);
	return choice.found;
}

bool MassStorage_Inner_scandir_first_sg_select(const std::string &directory,
					       const std::string &name)
{
	struct stat status;
	if (name.empty() || seam::scsiSystem().lstat(join(directory, name), status) != 0)
		return false;
	// lstat does not follow the link, so a link counts wherever it points.
	if (S_ISLNK(status.st_mode))
		return true;
	return S_ISDIR(status.st_mode) && name[0] != '.';
}

bool MassStorage_Inner_first_sg_scan(const std::string &directory, std::string &first)
{
	std::vector<std::string> names;
	if (!seam::scsiSystem().listDirectory(directory, names))
		return false;
	for (const std::string &name : names) {
		if (MassStorage_Inner_scandir_first_sg_select(directory, name)) {
			// Returns the first accepted entry in listing order; "." and ".." never qualify.
			first = name;
			return true;
		}
	}
	return false;
}

bool MassStorage_Inner_if_directory_chdir(const std::string &directory, const std::string &name,
					  std::string &joined)
{
	struct stat status;
	const std::string path = join(directory, name);
	// Because lstat does not follow a final link, a link such as "block:sdb" gives false here, and
	// the caller then takes its older-layout branch.
	if (seam::scsiSystem().lstat(path, status) != 0 || !S_ISDIR(status.st_mode))
		return false;
	joined = path;
	return true;
}

DeviceIoRet MassStorage_Inner_get_dev_node(NodeKind kind, unsigned major, unsigned minor,
					   std::string &path)
{
	seam::ScsiSystem &system = seam::scsiSystem();
	const std::string devDir = seam::sysPath(kDevDir);
	std::vector<std::string> names;
	if (!system.listDirectory(devDir, names))
		return DEVIO_ENUM_FAIL;

	/* Several nodes may carry the numbers (a stale one left behind, say):
	 * the newest is the live one. */
	bool found = false;
	std::string best;
	struct timespec bestTime = {};
	for (const std::string &name : names) {
		struct stat status;
		if (system.lstat(join(devDir, name), status) != 0)
			continue;
		const bool block = S_ISBLK(status.st_mode);
		const bool character = S_ISCHR(status.st_mode);
		// The node type must match the kind asked for; every other file type is skipped.
		if (!(kind == NodeKind::Block ? block : character))
			continue;
		if (::major(status.st_rdev) != major || ::minor(status.st_rdev) != minor)
			continue;
		if (!found || laterOrSame(status.st_mtim, bestTime)) {
			found = true;
			best = name;
			bestTime = status.st_mtim;
		}
	}
	if (!found)
		return DEVIO_ENUM_FAIL;
	// The returned path joins kDevDir and the chosen name.
	path = std::string(kDevDir) + "/" + best;
	return DEVIO_OK;
}

DeviceIoRet MassStorage_Inner_IsValidDevice(const char *directory, char *entry, size_t entrySize,
					    const char *const *vendors, size_t vendorCount)
{
	// vendors may be null only with a count of zero, and then no vendor is accepted.
	if (!directory || !entry || entrySize == 0 || (!vendors && vendorCount))
		return DEVIO_ARGUMENTBAD;
	try {
		// strnlen stops at entrySize, so an entry that fills the buffer without a NUL is read only
		// up to its end.
		const std::string device = join(directory, std::string(entry, strnlen(entry, entrySize)));

		std::string text;
		int type = -1;
		if (!MassStorage_Inner_GetFileValue(join(device, "type"), text) || !parseType(text, type))
			return DEVIO_ENUM_FAIL;
		// Only peripheral types 0 (disk) and 5 (CD/DVD) pass.
		if (type != kTypeDisk && type != kTypeCdRom)
			return DEVIO_ENUM_FAIL;

		std::string vendor;
		if (!MassStorage_Inner_GetFileValue(join(device, "vendor"), vendor))
			return DEVIO_ENUM_FAIL;
		const size_t end = vendor.find_last_not_of(' ');
		// Trailing spaces of the padded vendor attribute are cut before the exact compare; a value
		// made only of spaces becomes empty.
		vendor.resize(end == std::string::npos ? 0 : end + 1);
		bool accepted = false;
		for (size_t i = 0; i < vendorCount && !accepted; ++i)
			accepted = vendors[i] && vendor == vendors[i];
		if (!accepted)
			return DEVIO_ENUM_FAIL;

		NonSgChoice choice;
		if (!MassStorage_Inner_non_sg_scan(device, choice))
			return DEVIO_ENUM_FAIL;
		std::string classDir;
		std::string nodeEntry;
		// In the newer layout the class entry is a directory, such as "block", and the first link
		// or directory inside it names the node.
		if (MassStorage_Inner_if_directory_chdir(device, choice.name, classDir)) {
			if (!MassStorage_Inner_first_sg_scan(classDir, nodeEntry))
				return DEVIO_ENUM_FAIL;
		} else {
			/* Older layout: a link "block:sdb" straight in the device. */
			classDir = device;
			nodeEntry = choice.name;
		}

		std::string attributeDir = classDir;
		std::unique_ptr<char, MallocFreer> resolved(
			::realpath(join(classDir, nodeEntry).c_str(), nullptr));
		struct stat status;
		if (resolved && seam::scsiSystem().stat(resolved.get(), status) == 0 &&
		    S_ISDIR(status.st_mode))
			attributeDir = resolved.get();

		unsigned major = 0;
		unsigned minor = 0;
		if (!MassStorage_Inner_GetFileValue(join(attributeDir, "dev"), text) ||
		    !parseDevNumbers(text, major, minor))
			return DEVIO_ENUM_FAIL;

		std::string node;
		// A failed node search is returned unchanged.
		DeviceIoRet found = MassStorage_Inner_get_dev_node(choice.kind, major, minor, node);
		if (found != DEVIO_OK)
			return found;
		ByteWriter out(reinterpret_cast<uint8_t *>(entry), entrySize);
		// The path needs room for its NUL as well: a 511-character path fits a 512-byte entry,
		// while a 512-character path does not.
		if (node.size() >= entrySize)
			return DEVIO_ENUM_FAIL;
		(void)out.bytes(node.c_str(), node.size() + 1);
		return DEVIO_OK;
	} catch (const std::bad_alloc &) {
		// Only allocation failure is caught, and it is reported as DEVIO_HOST_MEMORY.
		return DEVIO_HOST_MEMORY;
	}
}

DeviceIoRet MassStorage_Inner_ScanDevice(const char *directory, MassStorage_ValidatorFunc validator,
					 char *buffer, size_t *length, size_t *count)
{
	if (!length || !count)
		return DEVIO_ARGUMENTBAD;
	if (!directory || !validator)
		return DEVIO_ARGUMENTBAD;

	std::vector<std::string> names;
	if (!seam::scsiSystem().listDirectory(directory, names))
		return DEVIO_ENUM_FAIL;
	names.erase(std::remove_if(names.begin(), names.end(),
				   [](const std::string &name) {
					   return !MassStorage_Inner_scandir_select(name);
				   }),
		    names.end());
	MassStorage_Inner_scandir_sort(names);

	/* Paths go into the caller's buffer while they fit; the length counts
	 * every path, so the caller learns what a full list needs. */
	const size_t capacity = buffer ? *length : 0;
	ByteWriter out(reinterpret_cast<uint8_t *>(buffer), capacity);
	size_t used = 0;
	size_t found = 0;
	for (const std::string &name : names) {
		// A name of kEntrySize characters or more would leave no room for a NUL in the entry, so
		// it is skipped.
		if (name.size() >= kEntrySize)
			continue;
		char entry[kEntrySize] = {};
		std::memcpy(entry, name.c_str(), name.size());
		// The validator may rewrite entry in place; IsValidDevice replaces it with the node path.
		if (validator(directory, entry, sizeof(entry)) != DEVIO_OK)
			continue;
		const size_t pathLength = strnlen(entry, sizeof(entry));
		// If the validator left no NUL inside the entry, its result is dropped.
		if (pathLength == sizeof(entry))
			continue;
		// A path is appended only while out.size() equals used, that is while every earlier path
		// has gone in, so no later path follows a gap.
		if (out.size() == used)
			(void)out.bytes(entry, pathLength + 1);
		used += pathLength + 1;
		found++;
	}

	// One more byte is counted for the closing NUL: the paths "/dev/sdb" and "/dev/sr0" give used
	// 18 and total 19.
	const size_t total = used + 1;
	if (buffer) {
		// For that list, an 18-byte buffer is too small, and length and count still report the
		// full need.
		if (used >= *length) {
			*length = total;
			*count = found;
			return DEVIO_BUFFER_TOO_SMALL;
		}
		(void)out.u8(0);
	}
	*length = total;
	*count = found;
	return DEVIO_OK;
}

} /* namespace massstorage */
} /* namespace cosapi */
