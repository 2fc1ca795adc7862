/* Per-finger record files and the free slot rule. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "devices/FingerStorage.h"
#include "support/DurableSteps.h"
#include "support/FailingSync.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The lowest index at or above start that no entry holds; indexes below start are ignored and the
// order does not matter. For example, start 5 with {0,1,5,6,9} skips 5 and 6 and gives 7.
TEST(FreeSlot, LowestGapAtOrAboveTheStart)
{
	struct Case {
		size_t start;
		std::vector<size_t> indexes;
		size_t expected;
	} cases[] = {
		{0, {0, 1, 2, 4}, 3}, {0, {0, 1, 2}, 3}, {0, {}, 0},
		{5, {0, 1, 5, 6, 9}, 7}, {5, {0, 1}, 5}, {2, {3, 4}, 2},
	};
	for (const Case &c : cases) {
		// Sentinel, so an unwritten result is visible.
		size_t index = 99;
		ASSERT_EQ(FingerStorage::findFreeIndex(c.start, c.indexes.data(), c.indexes.size(),
						       &index),
			  COS_OK);
		EXPECT_EQ(index, c.expected);
		// The record-array overload must give the same answers as the plain index array.
		std::vector<_COSAPI_FPRecord> records(c.indexes.size());
		for (size_t i = 0; i < c.indexes.size(); ++i) {
			records[i].kind = COSAPI_FPDATA_INDEX;
			records[i].index = c.indexes[i];
		}
		index = 99;
		ASSERT_EQ(FingerStorage::findFreeIndex(c.start, records.data(), records.size(), &index),
			  COS_OK);
		EXPECT_EQ(index, c.expected);
	}
	size_t index = 0;
	// A null array with a nonzero count is refused, and so is a null result pointer even when the
	// count is zero.
	EXPECT_EQ(FingerStorage::findFreeIndex(0, static_cast<const size_t *>(nullptr), 2, &index),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(FingerStorage::findFreeIndex(0, static_cast<const _COSAPI_FPRecord *>(nullptr), 0,
					       nullptr),
		  COS_ARGUMENTBAD);
}

class FingerStorageTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::memset(&info, 0, sizeof(info));
		// A recognisable feature word, and serial bytes equal to their offsets, so the layout test
		// can find both.
		info.featureWord = 0x11223344;
		for (size_t i = 0; i < sizeof(info.pbSerialNumber); ++i)
			info.pbSerialNumber[i] = static_cast<uint8_t>(i);
	}

	_kv_store_data indexRecord(uint64_t slot, const char *name)
	{
		_COSAPI_FPRecord record{};
		record.kind = COSAPI_FPDATA_INDEX;
		record.index = slot;
		_kv_store_data data;
		EXPECT_EQ(FingerStorage::fpRecord2StoreData(&info, name, &record, &data), COS_OK);
		return data;
	}

	// kBaseDir begins with a slash; touch strips it to get a path relative to the temporary root.
	std::string storeDir() const { return dir.path() + FingerStorage::kBaseDir + "user"; }
	std::set<std::string> files() const
	{
		std::set<std::string> names;
		for (const auto &entry : fs::directory_iterator(storeDir()))
			names.insert(entry.path().filename().string());
		return names;
	}
	// Writes a record straight under the given file name, bypassing the store's choice of slot.
	void touch(const std::string &name, const _kv_store_data &data)
	{
		dir.makeDir(std::string(FingerStorage::kBaseDir).substr(1) + "user");
		ASSERT_EQ(FingerStorage::write_file((storeDir() + "/" + name).c_str(), &data), COS_OK);
	}

	cosapi::test::TempDir dir;
	// Declared after dir, so the temporary directory exists before the root is redirected to it.
	cosapi::test::ScopedRootDir root{dir.path()};
	_COSAPI_DevInfo info;
};

TEST_F(FingerStorageTest, IndexRecordLayout)
{
	_kv_store_data data = indexRecord(258, "thumb");
	std::vector<uint8_t> bytes;
	FingerStorage::encode(data, bytes);
	// Layout: 4 reserved bytes, the feature word at 4, the serial at 8, a 128-byte name at 40,
	// byte 168, a little-endian data length at 169, and data from 173. The index 258 sits in the
	// data as big-endian 00 00 01 02.
	ASSERT_EQ(bytes.size(), 30893u);
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
		  (std::vector<uint8_t>{0, 0, 0, 0})); /* reserved */
	EXPECT_EQ(bytes[4], 0x44); /* feature word, little-endian */
	EXPECT_EQ(bytes[8 + 31], 31);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(&bytes[40])), "thumb");
	EXPECT_EQ(bytes[168], 1);
	EXPECT_EQ(bytes[169], 4);
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 173, bytes.begin() + 177),
		  (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x02}));

	_kv_store_data back;
	// Decoding gives back a record that matches slot 258 and no other slot.
	ASSERT_EQ(FingerStorage::decode(bytes.data(), bytes.size(), back), COS_OK);
	_COSAPI_FPRecord record{};
	record.kind = COSAPI_FPDATA_INDEX;
	record.index = 258;
	EXPECT_EQ(FingerStorage::isSameRecord(&back, &record, nullptr, nullptr), COS_OK);
	record.index = 259;
	EXPECT_EQ(FingerStorage::isSameRecord(&back, &record, nullptr, nullptr),
		  COS_IN_DATA_INVALID);
	/* The filter's own verdict is the answer. */
	record.index = 258;
	// A filter's nonzero result is passed on unchanged instead of being reduced to a yes or no.
	EXPECT_EQ(FingerStorage::isSameRecord(
			  &back, &record, [](const _kv_store_data *, const void *) { return 7; },
			  nullptr),
		  static_cast<COSRet>(7));
	/* An index is stored in exactly four bytes. */
	bytes[169] = 5;
	// With the length changed to 5 the record decodes but no longer matches as an index.
	ASSERT_EQ(FingerStorage::decode(bytes.data(), bytes.size(), back), COS_OK);
	EXPECT_EQ(FingerStorage::isSameRecord(&back, &record, nullptr, nullptr),
		  COS_IN_DATA_INVALID);
}

TEST_F(FingerStorageTest, RecordsThatDoNotFitAreRefused)
{
	_COSAPI_FPRecord record{};
	_kv_store_data data;
	// The data area holds 30893 - 173 = 30720 bytes. A zero length or 30721 bytes is refused, and
	// 30720 is accepted.
	std::vector<uint8_t> big(30721, 1);
	record.kind = COSAPI_FPDATA_DATA;
	record.data = big.data();
	record.length = 0;
	EXPECT_EQ(FingerStorage::fpRecord2StoreData(&info, "x", &record, &data), COS_DATA_LEN_ERROR);
	record.data = big.data();
	record.length = big.size();
	EXPECT_EQ(FingerStorage::fpRecord2StoreData(&info, "x", &record, &data), COS_DATA_LEN_ERROR);
	record.length = 30720;
	EXPECT_EQ(FingerStorage::fpRecord2StoreData(&info, "x", &record, &data), COS_OK);
	// Only the data and index kinds are stored.
	record.kind = 3;
	EXPECT_EQ(FingerStorage::fpRecord2StoreData(&info, "x", &record, &data), COS_NOT_SUPPORTED);
	record.kind = COSAPI_FPDATA_INDEX;
	// The name needs a terminator in its 128-byte field, so 127 characters fit and 128 do not.
	EXPECT_EQ(FingerStorage::fpRecord2StoreData(&info, std::string(128, 'n').c_str(), &record,
						    &data),
		  COS_DATA_LEN_ERROR);
	EXPECT_EQ(FingerStorage::fpRecord2StoreData(&info, std::string(127, 'n').c_str(), &record,
						    &data),
		  COS_OK);
	EXPECT_EQ(FingerStorage::fpRecord2StoreData(nullptr, "x", &record, &data), COS_ARGUMENTBAD);

	/* A stored length past the data area is refused on reading. */
	std::vector<uint8_t> bytes;
	FingerStorage::encode(data, bytes);
	// These bytes set the length to 0x10001, past the 30720-byte area. A buffer shorter than a
	// record is also refused.
	bytes[169] = 0x01;
	bytes[171] = 0x01; /* 0x10001 */
	EXPECT_EQ(FingerStorage::decode(bytes.data(), bytes.size(), data), COS_IN_DATA_INVALID);
	EXPECT_EQ(FingerStorage::decode(bytes.data(), 100, data), COS_IN_DATA_INVALID);
}

TEST_F(FingerStorageTest, StoreFillsTheLowestFreeFileAndIgnoresOtherNames)
{
	// Files 0, 1 and 3 are records and 12a is not. The store fills the gap at 2 and leaves 12a
	// alone.
	touch("0", indexRecord(0, "a"));
	touch("1", indexRecord(1, "b"));
	touch("3", indexRecord(3, "c"));
	touch("12a", indexRecord(9, "junk"));
	_kv_store_data added = indexRecord(7, "new");
	ASSERT_EQ(FingerStorage::storeFinger("user", &added), COS_OK);
	EXPECT_EQ(files(), (std::set<std::string>{"0", "1", "2", "3", "12a"}));

	size_t count = 0;
	// A null buffer only reports the count.
	ASSERT_EQ(FingerStorage::readFingers("user", nullptr, &count), COS_OK);
	EXPECT_EQ(count, 4u);
	std::vector<_kv_store_data> read(2);
	count = read.size();
	// A short buffer gets the full count back along with COS_BUFFER_TOO_SMALL.
	EXPECT_EQ(FingerStorage::readFingers("user", read.data(), &count), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 4u);
	read.resize(4);
	ASSERT_EQ(FingerStorage::readFingers("user", read.data(), &count), COS_OK);
	// Records are read in file index order, so the new record in file 2 comes before file 3.
	EXPECT_STREQ(read[2].name, "new");
	EXPECT_STREQ(read[3].name, "c");
}

TEST_F(FingerStorageTest, ReorderDeleteAndRename)
{
	touch("2", indexRecord(2, "a"));
	touch("5", indexRecord(5, "b"));
	touch("9", indexRecord(9, "c"));
	// Reordering packs 2, 5 and 9 down to 0, 1 and 2, keeping their order.
	ASSERT_EQ(FingerStorage::reorderFinger("user"), COS_OK);
	EXPECT_EQ(files(), (std::set<std::string>{"0", "1", "2"}));

	_kv_store_data gone = indexRecord(5, "b");
	// The deleted record is matched by its slot (5, now in file 1). The gap it leaves is not
	// closed.
	ASSERT_EQ(FingerStorage::deleteFingers("user", &gone, 1), COS_OK);
	EXPECT_EQ(files(), (std::set<std::string>{"0", "2"}));

	/* No record is named "ab": nothing changes. */
	ASSERT_EQ(FingerStorage::renameFinger("user", "ab", "index"), COS_OK);
	_kv_store_data kept;
	ASSERT_EQ(FingerStorage::read_file((storeDir() + "/0").c_str(), &kept), COS_OK);
	EXPECT_STREQ(kept.name, "a");
	ASSERT_EQ(FingerStorage::renameFinger("user", "c", "index"), COS_OK);
	_kv_store_data renamed;
	ASSERT_EQ(FingerStorage::read_file((storeDir() + "/2").c_str(), &renamed), COS_OK);
	EXPECT_STREQ(renamed.name, "index");
	// An overlong new name is refused and an empty old name is a bad argument. A user without a
	// directory gives COS_FILE_NOT_FOUND, and deleting zero records or a null list is refused.
	EXPECT_EQ(FingerStorage::renameFinger("user", "c", std::string(128, 'x').c_str()),
		  COS_DATA_LEN_ERROR);
	EXPECT_EQ(FingerStorage::renameFinger("user", "", "x"), COS_ARGUMENTBAD);
	EXPECT_EQ(FingerStorage::renameFinger("nobody", "a", "x"), COS_FILE_NOT_FOUND);
	EXPECT_EQ(FingerStorage::deleteFingers("nobody", &gone, 1), COS_FILE_NOT_FOUND);
	EXPECT_EQ(FingerStorage::deleteFingers("user", &gone, 0), COS_ARGUMENTBAD);
	EXPECT_EQ(FingerStorage::deleteFingers("user", nullptr, 1), COS_ARGUMENTBAD);

	ASSERT_EQ(FingerStorage::deleteAllFingers(), COS_OK);
	// Deleting everything removes the whole base directory.
	EXPECT_FALSE(fs::exists(dir.path() + FingerStorage::kBaseDir));
	size_t count = 7;
	// Reading a user with no directory is not an error: the count is set to 0.
	EXPECT_EQ(FingerStorage::readFingers("user", nullptr, &count), COS_OK);
	EXPECT_EQ(count, 0u);
}

/* A name of digits that is not how an index prints ("00", "007") is not a
 * record's name: every operation leaves such a file alone and reaches each
 * record by its own name only. */
TEST_F(FingerStorageTest, StrayNamesWithLeadingZerosAreLeftAlone)
{
	const std::string sub = std::string(FingerStorage::kBaseDir).substr(1) + "user/";
	// Reads the whole file, so the test can check that a stray file kept its bytes.
	auto content = [&](const std::string &name) {
		std::ifstream in(storeDir() + "/" + name, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	};
	struct Case {
		const char *what;
		std::vector<std::pair<std::string, uint64_t>> records; /* name, slot */
		const char *stray;
		std::function<void()> run;
		std::set<std::string> after;
	};
	_kv_store_data first = indexRecord(10, "a");
	// reorder: 0 and 1 are already packed. reorder moving: 3 moves to 0 next to 03. read: 007 is
	// not counted. delete: only file 0 goes. store: the first record lands at 0 despite 00.
	const std::vector<Case> cases = {
		{ "reorder", { { "0", 10 }, { "1", 11 } }, "00",
		  [] { EXPECT_EQ(FingerStorage::reorderFinger("user"), COS_OK); },
		  { "0", "1", "00" } },
		{ "reorder moving", { { "3", 13 } }, "03",
		  [] { EXPECT_EQ(FingerStorage::reorderFinger("user"), COS_OK); },
		  { "0", "03" } },
		{ "read", { { "0", 10 } }, "007",
		  [] {
			  std::vector<_kv_store_data> read(2);
			  size_t count = read.size();
			  EXPECT_EQ(FingerStorage::readFingers("user", read.data(), &count), COS_OK);
			  ASSERT_EQ(count, 1u);
			  EXPECT_STREQ(read[0].name, "a");
		  },
		  { "0", "007" } },
		{ "delete", { { "0", 10 } }, "00",
		  [&] { EXPECT_EQ(FingerStorage::deleteFingers("user", &first, 1), COS_OK); },
		  { "00" } },
		{ "store", {}, "00",
		  [&] { EXPECT_EQ(FingerStorage::storeFinger("user", &first), COS_OK); },
		  { "0", "00" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Each case starts from an empty store directory.
		fs::remove_all(storeDir());
		for (const auto &r : c.records)
			touch(r.first, indexRecord(r.second, r.second == 10 ? "a" : "b"));
		dir.writeFile(sub + c.stray, "someone else's file");
		c.run();
		EXPECT_EQ(files(), c.after);
		EXPECT_EQ(content(c.stray), "someone else's file");
		/* Every record kept under its own name (moved down when reordered). */
		_kv_store_data stored;
		// File 0 must hold the case's first record, or slot 10 in the store case, whose list is
		// empty.
		if (c.after.count("0")) {
			ASSERT_EQ(FingerStorage::read_file((storeDir() + "/0").c_str(), &stored), COS_OK);
			_COSAPI_FPRecord slot{};
			slot.kind = COSAPI_FPDATA_INDEX;
			slot.index = c.records.empty() ? 10 : c.records[0].second;
			EXPECT_EQ(FingerStorage::isSameRecord(&stored, &slot, nullptr, nullptr), COS_OK);
		}
		if (c.after.count("1")) {
			ASSERT_EQ(FingerStorage::read_file((storeDir() + "/1").c_str(), &stored), COS_OK);
			EXPECT_STREQ(stored.name, "b");
		}
	}
}

/* A record file is a whole record or damage: a short one (what a rewrite
 * on a full disk used to leave) is refused, never read as a record of
 * zeros that reconciliation would take for a finger the module lacks. */
TEST_F(FingerStorageTest, FilesOfAnyOtherSizeAreRefused)
{
	const std::string sub = std::string(FingerStorage::kBaseDir).substr(1) + "user/";
	struct Case {
		const char *what;
		std::string content;
	};
	// Only the exact record size of 30893 bytes is accepted; empty, 8 bytes, one byte short and
	// one byte long are all refused.
	const std::vector<Case> cases = {
		{ "empty", std::string() },
		{ "short", std::string("\0\0\0\0\x44\x33\x22\x11", 8) },
		{ "one byte short", std::string(30892, '\0') },
		{ "one byte long", std::string(30894, '\0') },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		dir.writeFile(sub + "0", c.content);
		_kv_store_data data;
		EXPECT_EQ(FingerStorage::read_file((storeDir() + "/0").c_str(), &data),
			  COS_IN_DATA_INVALID);
		size_t count = 1;
		std::vector<_kv_store_data> read(1);
		// A single damaged file makes the whole read fail.
		EXPECT_EQ(FingerStorage::readFingers("user", read.data(), &count), COS_IN_DATA_INVALID);
		/* Reconciliation stops instead of deleting what it cannot read. */
		count = 0;
		// Reconciliation stops with the error, and the damaged file is still present afterwards.
		EXPECT_EQ(FingerStorage::getValidRecordsFrom("user", nullptr, 0, nullptr, &count,
							     [](const _kv_store_data *, const void *) { return 0; },
							     nullptr, nullptr),
			  COS_IN_DATA_INVALID);
		EXPECT_EQ(files(), (std::set<std::string>{"0"}));
	}
	_kv_store_data data;
	// A missing record file is reported as not found, not as damage.
	EXPECT_EQ(FingerStorage::read_file((storeDir() + "/9").c_str(), &data), COS_FILE_NOT_FOUND);
	/* A record name that cannot be opened as a record file ends the read
	 * with no records. */
	touch("0", indexRecord(0, "a"));
	dir.makeDir(sub + "1");
	std::vector<_kv_store_data> read(2);
	size_t count = read.size();
	EXPECT_EQ(FingerStorage::readFingers("user", read.data(), &count), COS_OK);
	EXPECT_EQ(count, 0u);
	fs::remove(storeDir() + "/1");
	// Only canonical decimal names are record names: no leading zeros, no letters, not empty.
	EXPECT_EQ(FingerStorage::validateRecordFileName("42"), COS_OK);
	EXPECT_EQ(FingerStorage::validateRecordFileName("0"), COS_OK);
	/* Records are named as their index prints: "0042" is no record's name. */
	EXPECT_EQ(FingerStorage::validateRecordFileName("0042"), COS_IN_DATA_INVALID);
	EXPECT_EQ(FingerStorage::validateRecordFileName("00"), COS_IN_DATA_INVALID);
	EXPECT_EQ(FingerStorage::validateRecordFileName("12a"), COS_IN_DATA_INVALID);
	EXPECT_EQ(FingerStorage::validateRecordFileName(""), COS_IN_DATA_INVALID);
	EXPECT_EQ(FingerStorage::validateRecordFileName(nullptr), COS_ARGUMENTBAD);
}

TEST_F(FingerStorageTest, RecordsArePrivateAndPutInPlaceDurably)
{
	// Records each durable-write step so the sequence can be checked.
	cosapi::test::DurableSteps steps;
	_kv_store_data added = indexRecord(7, "new");
	ASSERT_EQ(FingerStorage::storeFinger("user", &added), COS_OK);
	const std::string path = storeDir() + "/0";
	using Step = cosapi::DurableFile::Step;
	// The record is synced under a temporary name, put in place, and then the directory is synced,
	// in that order.
	EXPECT_EQ(steps.of(path), (std::vector<cosapi::test::DurableSteps::Entry>{
					  { Step::FileSynced, path + ".tmp" },
					  { Step::Placed, path },
					  { Step::DirectorySynced, storeDir() } }));
	// The record file is readable and writable by its owner only, and both directories are
	// owner-only.
	EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
		  fs::perms::owner_read | fs::perms::owner_write);
	for (const std::string &d : { dir.path() + "/etc/korvenith", storeDir() })
		EXPECT_EQ(fs::status(d).permissions() & fs::perms::all, fs::perms::owner_all) << d;
	EXPECT_EQ(files(), (std::set<std::string>{"0"}));
}

/* Moving records down and removing them change only the directory: it is
 * synced afterwards, or a crash could bring back a deleted finger. */
TEST_F(FingerStorageTest, ReorderAndDeleteSyncTheDirectory)
{
	// Records in files 3 and 6 give one move each time reorder runs, then one removal.
	touch("3", indexRecord(3, "a"));
	touch("6", indexRecord(6, "b"));
	using Step = cosapi::DurableFile::Step;
	const cosapi::test::DurableSteps::Entry synced{ Step::DirectorySynced, storeDir() };
	{
		cosapi::test::DurableSteps steps;
		ASSERT_EQ(FingerStorage::reorderFinger("user"), COS_OK);
		// The reorder syncs the directory once for both moves.
		EXPECT_EQ(steps.steps(), (std::vector<cosapi::test::DurableSteps::Entry>{ synced }));
	}
	{
		cosapi::test::DurableSteps steps;
		// Slot 6 now sits in file 1 after the reorder and is matched by its content, not by its
		// file name.
		_kv_store_data gone = indexRecord(6, "b");
		ASSERT_EQ(FingerStorage::deleteFingers("user", &gone, 1), COS_OK);
		EXPECT_EQ(steps.steps(), (std::vector<cosapi::test::DurableSteps::Entry>{ synced }));
		EXPECT_EQ(files(), (std::set<std::string>{ "0" }));
	}
	{
		/* Nothing moved or removed: nothing to sync. */
		cosapi::test::DurableSteps steps;
		_kv_store_data absent = indexRecord(9, "z");
		ASSERT_EQ(FingerStorage::reorderFinger("user"), COS_OK);
		ASSERT_EQ(FingerStorage::deleteFingers("user", &absent, 1), COS_OK);
		// Reordering packed records and deleting an absent one change nothing, so no step runs.
		EXPECT_TRUE(steps.steps().empty());
	}
}

/* Renames, removals and new records have happened once the names changed:
 * a directory that cannot be synced afterwards fails none of them. */
TEST_F(FingerStorageTest, ChangesStandWhenOnlyTheDirectorySyncFails)
{
	// Each listed error is used once as the errno of a failed directory sync.
	for (int err : { EIO, EINVAL }) {
		SCOPED_TRACE(err);
		fs::remove_all(storeDir());
		touch("4", indexRecord(4, "a"));
		touch("8", indexRecord(8, "b"));
		// Scoped to the iteration, so directory syncs fail only inside it.
		cosapi::test::FailingSync failing(err);
		ASSERT_EQ(FingerStorage::reorderFinger("user"), COS_OK);
		EXPECT_EQ(files(), (std::set<std::string>{ "0", "1" }));
		_kv_store_data added = indexRecord(9, "c");
		ASSERT_EQ(FingerStorage::storeFinger("user", &added), COS_OK);
		EXPECT_EQ(files(), (std::set<std::string>{ "0", "1", "2" }));
		ASSERT_EQ(FingerStorage::deleteFingers("user", &added, 1), COS_OK);
		EXPECT_EQ(files(), (std::set<std::string>{ "0", "1" }));
		// At least one directory sync was attempted per operation, and each failure was ignored.
		EXPECT_GE(failing.directories.load(), 3);
	}
}

/* Plants a file at the record's name after the record's temporary file is
 * written, as a second writer that chose the same free index would. */
class TakeTheNameFirst : public cosapi::DurableFile::Probe
{
public:
	explicit TakeTheNameFirst(std::string name) : name_(std::move(name)) {}
	void onStep(cosapi::DurableFile::Step step, const std::string &path) override
	{
		// Fires once, on the synced temporary file of the watched name (a path starting with name
		// plus a dot). It then plants a foreign file at the final name.
		if (step != cosapi::DurableFile::Step::FileSynced || done_ ||
		    path.rfind(name_ + ".", 0) != 0)
			return;
		done_ = true;
		std::ofstream(name_, std::ios::binary) << "the other writer's record";
	}

private:
	std::string name_;
	bool done_ = false;
};

TEST_F(FingerStorageTest, NameTakenMeanwhileIsKeptAndTheNextIndexUsed)
{
	// The gap at 1 is chosen first but gets taken. The store keeps the foreign file and moves on
	// past 2 to 3.
	touch("0", indexRecord(0, "a"));
	touch("2", indexRecord(2, "b"));
	TakeTheNameFirst other(storeDir() + "/1");
	cosapi::DurableFile::Probe *previous = cosapi::DurableFile::setProbe(&other);
	_kv_store_data added = indexRecord(7, "new");
	const COSRet ret = FingerStorage::storeFinger("user", &added);
	cosapi::DurableFile::setProbe(previous);
	ASSERT_EQ(ret, COS_OK);
	EXPECT_EQ(files(), (std::set<std::string>{ "0", "1", "2", "3" }));
	std::ifstream taken(storeDir() + "/1", std::ios::binary);
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "the other writer's record");
	_kv_store_data stored;
	ASSERT_EQ(FingerStorage::read_file((storeDir() + "/3").c_str(), &stored), COS_OK);
	EXPECT_STREQ(stored.name, "new");
}

/* A crash between a record's temporary file and its rename leaves
 * "<index>.XXXXXX" holding a whole record; reading, storing and deleting
 * remove such files and nothing else. */
TEST_F(FingerStorageTest, CrashLeftoversAreRemoved)
{
	touch("0", indexRecord(0, "a"));
	const std::string sub = std::string(FingerStorage::kBaseDir).substr(1) + "user/";
	// Kept: a non-numeric prefix, a 5-character suffix, "tmp", and a suffix containing an
	// underscore. Only a decimal index, a dot and six letters or digits count as a leftover.
	const std::set<std::string> others = { "0", "12a.AbCdEf", "name.AbCdEf", "3.AbCdE",
					       "3.tmp", "3.Ab_dEf" };
	for (const std::string &n : others)
		if (n != "0")
			dir.writeFile(sub + n, "other");
	struct Case {
		const char *what;
		std::function<COSRet()> run;
	};
	_kv_store_data added = indexRecord(5, "b");
	const std::vector<Case> cases = {
		{ "read", [] {
			 size_t count = 0;
			 return FingerStorage::readFingers("user", nullptr, &count);
		 } },
		{ "store", [&] { return FingerStorage::storeFinger("user", &added); } },
		{ "delete", [&] { return FingerStorage::deleteFingers("user", &added, 1); } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Both leftovers are a full record's size and are rewritten each round, because the
		// previous case removed them.
		dir.writeFile(sub + "1.AbCdEf", std::string(30893, 'x'));
		dir.writeFile(sub + "17.zZ09aQ", std::string(30893, 'y'));
		ASSERT_EQ(c.run(), COS_OK);
		std::set<std::string> left = files();
		// File 1 holds the stored record or was just deleted, so it is left out of the comparison.
		left.erase("1");
		EXPECT_EQ(left, others);
	}
}

/* A rewrite on a full disk fails and keeps the record it was to replace. */
TEST_F(FingerStorageTest, FullDiskKeepsTheOldRecord)
{
	touch("0", indexRecord(4, "index"));
	{
		// A 4096-byte limit is below one record's 30893 bytes, so every rewrite fails.
		cosapi::test::FileSizeLimit full(4096);
		EXPECT_EQ(FingerStorage::renameFinger("user", "index", "thumb"), COS_DATA_WRITE_ERROR);
		_kv_store_data another = indexRecord(5, "middle");
		EXPECT_EQ(FingerStorage::storeFinger("user", &another), COS_DATA_WRITE_ERROR);
	}
	// No temporary file is left behind, and file 0 still holds the old name.
	EXPECT_EQ(files(), (std::set<std::string>{"0"}));
	_kv_store_data stored;
	ASSERT_EQ(FingerStorage::read_file((storeDir() + "/0").c_str(), &stored), COS_OK);
	EXPECT_STREQ(stored.name, "index");
	// Once the limit is lifted the same rename goes through.
	ASSERT_EQ(FingerStorage::renameFinger("user", "index", "thumb"), COS_OK);
	ASSERT_EQ(FingerStorage::read_file((storeDir() + "/0").c_str(), &stored), COS_OK);
	EXPECT_STREQ(stored.name, "thumb");
}

} /* namespace */

namespace {

// Zero lets every record be looked at and deleted.
int acceptAll(const _kv_store_data *, const void *)
{
	return 0;
}

/* Keeps records of one name out of the deletion. */
int protectName(const _kv_store_data *record, const void *context)
{
	// Nonzero for a record whose name matches the context, which keeps it out of the deletion.
	return std::strcmp(record->name, static_cast<const char *>(context)) == 0 ? 1 : 0;
}

class ReconcileTest : public FingerStorageTest
{
protected:
	void SetUp() override
	{
		FingerStorageTest::SetUp();
		// Stored slots are 4, 7 and 9 in files 0, 1 and 2. The module holds 9, 4 and 12, so slot 7
		// is stored but missing and slot 12 was never stored.
		touch("0", indexRecord(4, "a"));
		touch("1", indexRecord(7, "keep"));
		touch("2", indexRecord(9, "b"));
		for (uint64_t slot : {9u, 4u, 12u}) {
			_COSAPI_FPRecord r{};
			r.kind = COSAPI_FPDATA_INDEX;
			r.index = slot;
			module.push_back(r);
		}
	}
	std::vector<_COSAPI_FPRecord> module;
};

TEST_F(ReconcileTest, StoredRecordsMissingOnTheModuleAreDeleted)
{
	size_t count = 0;
	// A count-only call still deletes file 1, whose slot 7 is missing on the module. The gap is
	// not closed, and slot 12 is ignored.
	ASSERT_EQ(FingerStorage::getValidRecordsFrom("user", module.data(), module.size(), nullptr,
						     &count, acceptAll, nullptr, nullptr),
		  COS_OK);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(files(), (std::set<std::string>{"0", "2"}));

	std::vector<_COSAPI_FPRecord> out(1);
	count = out.size();
	// A one-entry buffer gets the full count back along with COS_BUFFER_TOO_SMALL.
	EXPECT_EQ(FingerStorage::getValidRecordsFrom("user", module.data(), module.size(),
						     out.data(), &count, acceptAll, nullptr, nullptr),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 2u);
	out.resize(2);
	ASSERT_EQ(FingerStorage::getValidRecordsFrom("user", module.data(), module.size(),
						     out.data(), &count, acceptAll, nullptr, nullptr),
		  COS_OK);
	/* In the order of the stored files, as the module holds them. */
	EXPECT_EQ(out[0].index, 4u);
	EXPECT_EQ(out[1].index, 9u);
}

TEST_F(ReconcileTest, FilterAndNameLimitWhatIsLookedAtAndDeleted)
{
	std::vector<_kv_store_data> out(3);
	size_t count = out.size();
	// With keep protected, only a and b are reported and nothing is deleted.
	ASSERT_EQ(FingerStorage::getValidStoresFrom("user", module.data(), module.size(), out.data(),
						    &count, protectName, "keep", nullptr),
		  COS_OK);
	ASSERT_EQ(count, 2u);
	EXPECT_STREQ(out[0].name, "a");
	EXPECT_EQ(files(), (std::set<std::string>{"0", "1", "2"}));

	count = 0;
	// The name b narrows what is looked at to one record, so the unprotected keep is not deleted.
	ASSERT_EQ(FingerStorage::getValidStoresFrom("user", module.data(), module.size(), nullptr,
						    &count, acceptAll, nullptr, "b"),
		  COS_OK);
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(files(), (std::set<std::string>{"0", "1", "2"}));
	// A missing filter is refused.
	EXPECT_EQ(FingerStorage::getValidStoresFrom("user", module.data(), module.size(), nullptr,
						    &count, nullptr, nullptr, nullptr),
		  COS_ARGUMENTBAD);
}

} /* namespace */
