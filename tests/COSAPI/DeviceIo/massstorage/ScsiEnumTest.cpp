/* Enumeration of the SCSI generic transport over a fake sysfs tree and
 * simulated device nodes. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/MassStorageScan.h"
#include "ScsiTestBed.h"

namespace {

namespace fs = std::filesystem;
using cosapi::sim::ScsiSimSystem;
using cosapi::sim::ScsiSysfsDevice;
using cosapi::test::EnumResult;
using cosapi::test::ScsiTestBed;
using namespace cosapi::massstorage;

// Pairs a kind code with its enumerator. The code serves only as the label in expected sets and
// failure messages.
struct Kind {
	uint32_t code;
	DevEnumDeviceFunc enumerate;
};

/* The 17 kinds and their enumerators. */
const std::vector<Kind> kKinds = {
	{ 16, MassStorage_EnumDevice_Ex },
	{ 17, MassStorage_EnumDevice_5918_Ex },
	{ 18, MassStorage_EnumDevice_5027_Ex },
	{ 19, MassStorage_EnumDevice_483_Ex },
	{ 23, MassStorage_EnumDevice_QELMDisk_Ex },
	{ 24, MassStorage_EnumDevice_BlockDisk_Ex },
	{ 27, MassStorage_EnumDevice_OstelDisk1_Ex },
	{ 31, MassStorage_EnumDevice_FPDisk_TestCOS_Ex },
	{ 32, MassStorage_EnumDevice_OstelDisk2_Ex },
	{ 33, MassStorage_EnumDevice_OstelDisk3_Ex },
	{ 34, MassStorage_EnumDevice_HalboM431_Ex },
	{ 38, MassStorage_EnumDevice_TFCard_Ex },
	{ 43, MassStorage_EnumDevice_TessikDisk_Ex },
	{ 50, MassStorage_EnumDevice_TaxDisk_Ex },
	{ 107, MassStorage_EnumDevice_Block2Disk_Ex },
	{ 108, MassStorage_EnumDevice_KVDisk_Ex },
	{ 123, MassStorage_EnumDevice_VERIN_Disk_Ex },
};

// The kinds that list a disk for each of the vendors "KRVN", "Syno" and "Generic" in the table
// below.
const std::set<uint32_t> kCommon = { 16, 23, 24, 27, 31, 32, 33, 43, 107, 108, 123 };

// Takes the set by value, so kCommon itself is never changed. It returns the union with the extra
// codes.
std::set<uint32_t> with(std::set<uint32_t> codes, std::initializer_list<uint32_t> more)
{
	codes.insert(more);
	return codes;
}

// Enumerates with kind 16. The default capacity of 4096 bytes is far more than any test here
// needs.
EnumResult plain(size_t capacity = 4096)
{
	return ScsiTestBed::enumerate(MassStorage_EnumDevice_Ex, capacity);
}

// Each case gets a fresh bed with one default disk, changing only its vendor, and runs all 17
// enumerators. Matching is case-sensitive ("krvn" lists nothing, "Krvn" only kind 34). Trailing
// spaces do not matter ("KRVN" equals "KRVN    "). A leading space, a tab or an extra letter makes
// no kind list the disk.
TEST(ScsiEnum, VendorDecidesWhichKindsListTheDisk)
{
	struct Case {
		std::string vendor;
		std::set<uint32_t> kinds;
	};
	const std::vector<Case> cases = {
		{ "KRVN    ", with(kCommon, { 38, 50 }) },
		{ "KRVN", with(kCommon, { 38, 50 }) },
		{ "Syno    ", kCommon },
		{ "Generic ", kCommon },
		{ "Krvn    ", { 34 } },
		{ "Initio  ", { 17, 18, 19 } },
		{ "Lumo    ", { 17, 18, 19 } },
		{ "KRVNX   ", {} },
		{ "krvn    ", {} },
		{ " KRVN   ", {} },
		{ "KRVN\t   ", {} },
		{ "", {} },
	};
	for (const Case &c : cases) {
		ScsiTestBed bed;
		ScsiSysfsDevice disk;
		disk.vendor = c.vendor;
		bed.tree.add(disk);
		std::set<uint32_t> listed;
		for (const Kind &kind : kKinds) {
			EnumResult r = ScsiTestBed::enumerate(kind.enumerate);
			ASSERT_EQ(r.result, DEVIO_OK) << kind.code;
			// A kind that lists nothing is skipped. A kind that does list something must list
			// exactly /dev/sdb and nothing else.
			if (r.count == 0)
				continue;
			EXPECT_EQ(r.paths, std::vector<std::string>{ "/dev/sdb" }) << kind.code;
			listed.insert(kind.code);
		}
		EXPECT_EQ(listed, c.kinds) << "vendor \"" << c.vendor << "\"";
	}
}

// Only the exact decimal type strings "0" and "5" are accepted. The SCSI peripheral types for a
// direct-access disk and a CD/DVD drive are 0 and 5. Other numbers, hex spellings such as "0x0",
// letters and the empty string drop the device.
TEST(ScsiEnum, OnlyDisksAndOpticalDrivesAreListed)
{
	const std::vector<std::pair<std::string, bool>> cases = {
		{ "0", true }, { "5", true }, { "1", false },  { "14", false },
		{ "8", false }, { "abc", false }, { "", false }, { "0x0", false },
	};
	for (const auto &c : cases) {
		ScsiTestBed bed;
		ScsiSysfsDevice disk;
		disk.type = c.first;
		bed.tree.add(disk);
		EnumResult r = plain();
		ASSERT_EQ(r.result, DEVIO_OK) << c.first;
		EXPECT_EQ(r.count, c.second ? 1u : 0u) << "type " << c.first;
	}
}

// The host and target links sit in the scan directory, but the entry filter refuses both names, so
// no device is found. The buffer is prefilled with 0x7f to show which bytes were written.
TEST(ScsiEnum, NoDeviceGivesASingleNul)
{
	ScsiTestBed bed;
	/* Only a host and a target: no SCSI device. */
	fs::create_directories(bed.dir.path() + "/sys/devices/host0/target0:0:0");
	fs::create_directory_symlink(bed.dir.path() + "/sys/devices/host0",
				     bed.tree.scanDirectory() + "/host0");
	fs::create_directory_symlink(bed.dir.path() + "/sys/devices/host0/target0:0:0",
				     bed.tree.scanDirectory() + "/target0:0:0");
	char buffer[8];
	std::fill(buffer, buffer + sizeof(buffer), '\x7f');
	size_t length = sizeof(buffer);
	size_t count = 99;
	// The result is still DEVIO_OK. Only one NUL is written, length becomes 1, and count is reset
	// from 99 to 0.
	ASSERT_EQ(MassStorage_EnumDevice_Ex(nullptr, buffer, &length, &count), DEVIO_OK);
	EXPECT_EQ(length, 1u);
	EXPECT_EQ(count, 0u);
	EXPECT_EQ(buffer[0], '\0');
	EXPECT_EQ(buffer[1], '\x7f');
}

TEST(ScsiEnum, DevicesComeInAddressOrder)
{
	// The simulated directory listing is run in both orders, so the result must come from sorting,
	// not from readdir order. Each address field is compared as a number: "10:0:0:0" sorts after
	// "2:1:0:0", and "0:0:0:1" before "1:0:0:0".
	for (auto order : { ScsiSimSystem::Order::Ascending, ScsiSimSystem::Order::Descending }) {
		ScsiTestBed bed;
		bed.system.setOrder(order);
		const std::vector<std::tuple<std::string, std::string, unsigned>> devices = {
			{ "1:0:0:0", "sdc", 32 }, { "0:0:0:1", "sdb", 16 },
			{ "10:0:0:0", "sdd", 48 }, { "2:0:0:0", "sde", 64 },
			{ "2:0:1:0", "sdf", 80 }, { "2:1:0:0", "sdg", 96 },
		};
		for (const auto &d : devices) {
			ScsiSysfsDevice disk;
			disk.address = std::get<0>(d);
			disk.disk = std::get<1>(d);
			disk.diskMinor = std::get<2>(d);
			// No generic node, so each device can only be listed by its block node.
			disk.generic.clear();
			bed.tree.add(disk);
		}
		EnumResult r = plain();
		ASSERT_EQ(r.result, DEVIO_OK);
		const std::vector<std::string> expected = { "/dev/sdb", "/dev/sdc", "/dev/sde",
							    "/dev/sdf", "/dev/sdg", "/dev/sdd" };
		EXPECT_EQ(r.paths, expected);
		EXPECT_EQ(r.count, 6u);
		// Each "/dev/sdX" takes 8 characters plus a NUL, which is 9. Six paths plus the final NUL
		// give 55.
		EXPECT_EQ(r.length, 6u * 9u + 1u);
	}
}

// The default device has both sdb and sg1 and is listed as /dev/sdb. The type-5 device with no
// disk falls back to /dev/sg2. The device built with the sim's oldLayout flag is still found as
// /dev/sdc.
TEST(ScsiEnum, BlockNodeIsPreferredToTheGenericNode)
{
	for (auto order : { ScsiSimSystem::Order::Ascending, ScsiSimSystem::Order::Descending }) {
		ScsiTestBed bed;
		bed.system.setOrder(order);
		bed.tree.add(ScsiSysfsDevice{}); /* block sdb and scsi_generic sg1 */

		ScsiSysfsDevice genericOnly;
		genericOnly.address = "1:0:0:0";
		genericOnly.type = "5";
		genericOnly.disk.clear();
		genericOnly.generic = "sg2";
		genericOnly.genericMinor = 2;
		bed.tree.add(genericOnly);

		ScsiSysfsDevice older;
		older.address = "2:0:0:0";
		older.disk = "sdc";
		older.diskMinor = 32;
		older.oldLayout = true;
		older.generic = "sg3";
		older.genericMinor = 3;
		bed.tree.add(older);

		EnumResult r = plain();
		ASSERT_EQ(r.result, DEVIO_OK);
		EXPECT_EQ(r.paths, (std::vector<std::string>{ "/dev/sdb", "/dev/sg2", "/dev/sdc" }));
	}
}

// The path is found by matching the major:minor numbers from sysfs (8:16 here) against nodes under
// /dev. When two block nodes match, the newer one wins. On equal times, the one the listing
// returns last wins, so the expected path flips with the listing order.
TEST(ScsiEnum, NewestNodeWithTheNumbersWins)
{
	struct Case {
		int64_t otherTime;
		ScsiSimSystem::Order order;
		const char *expected;
	};
	/* sdb has time 1000; "sdz" carries the same numbers. */
	const std::vector<Case> cases = {
		{ 2000, ScsiSimSystem::Order::Ascending, "/dev/sdz" },
		{ 2000, ScsiSimSystem::Order::Descending, "/dev/sdz" },
		{ 500, ScsiSimSystem::Order::Ascending, "/dev/sdb" },
		{ 500, ScsiSimSystem::Order::Descending, "/dev/sdb" },
		/* Equal times: the one listed last. */
		{ 1000, ScsiSimSystem::Order::Ascending, "/dev/sdz" },
		{ 1000, ScsiSimSystem::Order::Descending, "/dev/sdb" },
	};
	for (const Case &c : cases) {
		ScsiTestBed bed;
		bed.system.setOrder(c.order);
		bed.tree.add(ScsiSysfsDevice{});
		bed.system.addNode("sdz", true, 8, 16, c.otherTime);
		/* Neither a character node with the numbers nor a link counts. */
		bed.system.addNode("sg16", false, 8, 16, 9000);
		// disk0 is a link to sdb. Links are not candidates, so it never appears in the result.
		fs::create_symlink("sdb", bed.dir.path() + "/dev/disk0");
		EnumResult r = plain();
		ASSERT_EQ(r.result, DEVIO_OK);
		EXPECT_EQ(r.paths, std::vector<std::string>{ c.expected })
			<< c.otherTime << " order " << static_cast<int>(c.order);
	}
}

// Each device except 2:0:0:0 is broken in one way, and the scan must still return DEVIO_OK with
// only the good one. The breaks are: a missing vendor, a dev file that is not numbers, no /dev
// nodes, neither a block nor a generic entry, a missing type, a removed block directory, "8:" with
// no minor, an extra third field, and a minor too large to parse.
TEST(ScsiEnum, ABrokenDeviceOnlyDropsItself)
{
	ScsiTestBed bed;
	auto add = [&](const std::string &address, const std::string &disk, unsigned minor) {
		ScsiSysfsDevice d;
		d.address = address;
		d.disk = disk;
		d.diskMinor = minor;
		d.generic.clear();
		return d;
	};
	bed.tree.add(add("0:0:0:0", "sda", 0));
	bed.tree.removeAttribute("0:0:0:0", "vendor");
	bed.tree.add(add("1:0:0:0", "sdb", 16));
	bed.tree.writeAttribute("1:0:0:0", "block/sdb/dev", "garbage\n");
	bed.tree.add(add("2:0:0:0", "sdc", 32)); /* the good one */
	ScsiSysfsDevice noNode = add("3:0:0:0", "sdd", 48);
	noNode.nodes = false;
	bed.tree.add(noNode);
	// With an empty disk name and the generic node cleared by add, this device has no block or
	// generic entry.
	ScsiSysfsDevice noClass = add("4:0:0:0", "", 0);
	bed.tree.add(noClass);
	bed.tree.add(add("5:0:0:0", "sdf", 80));
	bed.tree.removeAttribute("5:0:0:0", "type");
	bed.tree.add(add("6:0:0:0", "sdg", 96));
	fs::remove_all(bed.tree.deviceDirectory("6:0:0:0") + "/block/sdg");
	bed.tree.add(add("7:0:0:0", "sdh", 112));
	bed.tree.writeAttribute("7:0:0:0", "block/sdh/dev", "8:\n");
	bed.tree.add(add("8:0:0:0", "sdi", 128));
	bed.tree.writeAttribute("8:0:0:0", "block/sdi/dev", "8:128:1\n");
	bed.tree.add(add("9:0:0:0", "sdj", 144));
	bed.tree.writeAttribute("9:0:0:0", "block/sdj/dev", "8:99999999999\n");

	EnumResult r = plain();
	ASSERT_EQ(r.result, DEVIO_OK);
	EXPECT_EQ(r.paths, std::vector<std::string>{ "/dev/sdc" });
	EXPECT_EQ(r.count, 1u);
}

// Two paths of 9 bytes each plus the final NUL gives 19 bytes. A null buffer is a size query: it
// returns DEVIO_OK with the needed length and the count.
TEST(ScsiEnum, BufferRules)
{
	ScsiTestBed bed;
	ScsiSysfsDevice first;
	bed.tree.add(first);
	ScsiSysfsDevice second;
	second.address = "1:0:0:0";
	second.disk = "sdc";
	second.diskMinor = 32;
	second.generic.clear();
	bed.tree.add(second);
	const size_t needed = 9 + 9 + 1; /* "/dev/sdb", "/dev/sdc", final NUL */

	size_t length = 0;
	size_t count = 0;
	ASSERT_EQ(MassStorage_EnumDevice_Ex(nullptr, nullptr, &length, &count), DEVIO_OK);
	EXPECT_EQ(length, needed);
	EXPECT_EQ(count, 2u);

	std::vector<char> buffer(32, '\x7f');
	length = needed;
	ASSERT_EQ(MassStorage_EnumDevice_Ex(nullptr, buffer.data(), &length, &count), DEVIO_OK);
	EXPECT_EQ(std::string(buffer.data(), needed), std::string("/dev/sdb\0/dev/sdc\0\0", needed));
	// An exact fit writes exactly 19 bytes, and the byte just past them is untouched.
	EXPECT_EQ(buffer[needed], '\x7f');

	/* One byte short: no room for the final NUL. */
	for (size_t capacity : { needed - 1, size_t(12), size_t(9), size_t(3), size_t(0) }) {
		std::fill(buffer.begin(), buffer.end(), '\x7f');
		length = capacity;
		count = 0;
		// A short buffer gives DEVIO_BUFFER_TOO_SMALL but still reports the full needed length and
		// count of 2. That lets the caller retry with the right size.
		EXPECT_EQ(MassStorage_EnumDevice_Ex(nullptr, buffer.data(), &length, &count),
			  DEVIO_BUFFER_TOO_SMALL)
			<< capacity;
		EXPECT_EQ(length, needed) << capacity;
		EXPECT_EQ(count, 2u) << capacity;
		/* Whole paths only, and nothing past the capacity. */
		const size_t written = capacity >= 18 ? 18 : (capacity >= 9 ? 9 : 0);
		for (size_t i = written; i < buffer.size(); ++i)
			ASSERT_EQ(buffer[i], '\x7f') << "capacity " << capacity << " byte " << i;
	}

	EXPECT_EQ(MassStorage_EnumDevice_Ex(nullptr, buffer.data(), nullptr, &count),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(MassStorage_EnumDevice_Ex(nullptr, buffer.data(), &length, nullptr),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(MassStorage_Inner_EnumDevice_Ex(nullptr, nullptr, buffer.data(), &length, &count),
		  DEVIO_ARGUMENTBAD);

	// With the scan directory gone, enumeration itself fails with DEVIO_ENUM_FAIL. This is
	// different from an empty result, which is DEVIO_OK and a single NUL.
	fs::remove_all(bed.tree.scanDirectory());
	length = buffer.size();
	EXPECT_EQ(MassStorage_EnumDevice_Ex(nullptr, buffer.data(), &length, &count),
		  DEVIO_ENUM_FAIL);
}

// The filter is only a first cut. "x:y" passes even though it is no address, and the listed
// look-alikes are refused, such as host and target entries, names with letters added to an
// address, and "generic:1". Full checking is left to parse_colon_list.
TEST(ScsiScanRules, EntrySelection)
{
	const std::vector<std::pair<std::string, bool>> cases = {
		{ "0:0:0:0", true },       { "12:3:4:5", true },     { "host0", false },
		{ "target0:0:0", false },  { "0:0:0:0mt", false },   { "ot0:0", false },
		{ "generic:1", false },    { "sda", false },         { ".", false },
		{ "hostx:1", false },      { "x:y", true },
	};
	for (const auto &c : cases)
		EXPECT_EQ(MassStorage_Inner_scandir_select(c.first), c.second) << c.first;

	// Exactly four decimal fields are needed. An empty field, a trailing space, a minus sign, a
	// letter, the wrong number of fields, or a value too large to parse all fail.
	Hctl hctl;
	ASSERT_TRUE(MassStorage_Inner_parse_colon_list("7:1:2:3", hctl));
	EXPECT_EQ(hctl.host, 7u);
	EXPECT_EQ(hctl.channel, 1u);
	EXPECT_EQ(hctl.target, 2u);
	EXPECT_EQ(hctl.lun, 3u);
	for (const char *bad : { "", "1:2:3", "1:2:3:4:5", "1:2:3:x", "a:1:2:3", "1::2:3",
				 "1:2:3:4 ", "-1:2:3:4", "1:2:3:99999999999" })
		EXPECT_FALSE(MassStorage_Inner_parse_colon_list(bad, hctl)) << bad;
}

// The small value ranges force many equal and near-equal addresses, and about a quarter of the
// names are not numeric. The triple loop checks transitivity over all 60³ combinations. The fixed
// seed makes any failure repeatable.
TEST(ScsiScanRules, SortIsAConsistentOrder)
{
	/* Random names, addresses and others mixed: the comparison must be a
	 * strict weak order, or the sort could run off its range. */
	std::mt19937 random(20240611);
	std::vector<std::string> pool;
	for (int i = 0; i < 60; ++i) {
		if (random() % 4 == 0) {
			pool.push_back("x" + std::to_string(random() % 7) + ":y");
		} else {
			pool.push_back(std::to_string(random() % 3) + ":" + std::to_string(random() % 2) +
				       ":" + std::to_string(random() % 3) + ":" +
				       std::to_string(random() % 3));
		}
	}
	auto less = [](const std::string &a, const std::string &b) {
		return MassStorage_Inner_cmp_hctl(a, b) < 0;
	};
	for (const std::string &a : pool) {
		EXPECT_FALSE(less(a, a)) << a;
		for (const std::string &b : pool) {
			// cmp(a, b) must be exactly minus cmp(b, a). That gives antisymmetry and also equal
			// magnitudes in both directions.
			EXPECT_EQ(MassStorage_Inner_cmp_hctl(a, b), -MassStorage_Inner_cmp_hctl(b, a));
			for (const std::string &c : pool) {
				if (less(a, b) && less(b, c)) {
					ASSERT_TRUE(less(a, c)) << a << " " << b << " " << c;
				}
			}
		}
	}
	std::vector<std::string> names = { "x:1", "1:0:0:0", "y:2", "0:0:0:1", "0:0:0:0" };
	MassStorage_Inner_scandir_sort(names);
	// Numeric addresses sort first by their fields, and names that are not addresses follow in
	// name order.
	EXPECT_EQ(names, (std::vector<std::string>{ "0:0:0:0", "0:0:0:1", "1:0:0:0", "x:1", "y:2" }));
}

// Each of the 300 rounds restores all three files and then replaces one with 0 to 39 random bytes.
// The scan must then either list /dev/sdb or return only the final NUL.
TEST(ScsiEnum, MangledAttributesNeverBreakTheScan)
{
	/* Random attribute contents, bytes of any value: the scan lists the
	 * disk or drops it, never anything else. */
	ScsiTestBed bed;
	bed.tree.add(ScsiSysfsDevice{});
	std::mt19937 random(77);
	const std::vector<std::string> files = { "type", "vendor", "block/sdb/dev" };
	const std::vector<std::string> good = { "0\n", "KRVN    \n", "8:16\n" };
	for (int round = 0; round < 300; ++round) {
		std::vector<std::string> contents = good;
		const size_t which = random() % files.size();
		std::string text;
		const size_t size = random() % 40;
		for (size_t i = 0; i < size; ++i)
			text.push_back(static_cast<char>(random() % 256));
		// In about a third of the rounds, the random bytes follow a truncated good value. For
		// example, "8:" followed by noise gives near-misses that get past the first characters.
		if (random() % 3 == 0 && !contents[which].empty())
			text = contents[which].substr(0, random() % contents[which].size()) + text;
		contents[which] = text;
		for (size_t i = 0; i < files.size(); ++i)
			bed.tree.writeAttribute("0:0:0:0", files[i], contents[i]);
		EnumResult r = plain();
		ASSERT_EQ(r.result, DEVIO_OK) << round;
		ASSERT_LE(r.count, 1u);
		if (r.count == 1)
			EXPECT_EQ(r.paths, std::vector<std::string>{ "/dev/sdb" });
		else
			EXPECT_EQ(r.length, 1u);
	}
}

} /* namespace */
