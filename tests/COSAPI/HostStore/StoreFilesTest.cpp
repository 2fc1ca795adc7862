/* Store files: durable replacement (the directory synced after the name is
 * in place, the old file kept on a full disk), and the open-file and sealed
 * file operations. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/HostStore/LocalStorage_MOH.h"
#include "StoreTestFiles.h"
#include "StoreTestKeys.h"
#include "support/DurableSteps.h"
#include "support/FailingSync.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

using namespace storetest;
using cosapi::test::DurableSteps;
using Step = cosapi::DurableFile::Step;

Bytes templateOf(const MOHRecord &r)
{
	return Bytes(r.templateData(), r.templateData() + r.templateLength());
}

class StoreFiles : public TemplateStoreBed
{
};

TEST_F(StoreFiles, NameIsSyncedInItsDirectoryAfterItIsPlaced)
{
	DurableSteps steps;
	const Bytes t(20, 3);
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(MOHRecord::create(t.data(), t.size(), rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(9), *rec), COS_OK);
	const std::string path = dir + "00000009";
	EXPECT_EQ(steps.of(path), (std::vector<DurableSteps::Entry>{
					  { Step::FileSynced, path + ".tmp" },
					  { Step::Placed, path },
					  { Step::DirectorySynced, tmp.path() + "/store" } }));
	/* Nothing but the record is left beside it. */
	EXPECT_EQ(namesIn(dir), (std::vector<std::string>{ "00000009" }));
	EXPECT_EQ(modeOf(path), 0600u);
	EXPECT_EQ(modeOf(dir), 0700u);
}

/* A rewrite that runs out of space fails and leaves the old record whole:
 * no empty or cut file, no temporary file. */
TEST_F(StoreFiles, FullDiskKeepsTheOldRecord)
{
	const Bytes oldTemplate(16, 0x11), newTemplate(5000, 0x22);
	std::unique_ptr<MOHRecord> oldRec, newRec;
	ASSERT_EQ(MOHRecord::create(oldTemplate.data(), oldTemplate.size(), oldRec), COS_OK);
	ASSERT_EQ(MOHRecord::create(newTemplate.data(), newTemplate.size(), newRec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(1), *oldRec), COS_OK);
	const Bytes before = readAll(dir + "00000001");
	{
		cosapi::test::FileSizeLimit full(1024);
		EXPECT_EQ(store.writeRecord(uint64_t(1), *newRec), COS_DATA_WRITE_ERROR);
		const Bytes decision(2048, 7);
		EXPECT_EQ(LocalStorage::writeFile((dir + "dec_data.bin").c_str(), decision.data(),
						  decision.size()),
			  COS_DATA_WRITE_ERROR);
	}
	EXPECT_EQ(readAll(dir + "00000001"), before);
	EXPECT_EQ(namesIn(dir), (std::vector<std::string>{ "00000001" }));
	std::unique_ptr<MOHRecord> back;
	ASSERT_EQ(store.readRecord(uint64_t(1), back), COS_OK);
	EXPECT_EQ(templateOf(*back), oldTemplate);
	/* With room again the rewrite goes through. */
	ASSERT_EQ(store.writeRecord(uint64_t(1), *newRec), COS_OK);
	ASSERT_EQ(store.readRecord(uint64_t(1), back), COS_OK);
	EXPECT_EQ(templateOf(*back), newTemplate);
}

/* The name holds the new record once it is placed: a directory that cannot
 * be synced afterwards does not make the write a failure. */
TEST_F(StoreFiles, PlacedRecordIsWrittenWhenOnlyTheDirectorySyncFails)
{
	const Bytes oldTemplate(16, 0x11);
	std::unique_ptr<MOHRecord> oldRec;
	ASSERT_EQ(MOHRecord::create(oldTemplate.data(), oldTemplate.size(), oldRec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(2), *oldRec), COS_OK);
	for (int err : { EIO, EINVAL }) {
		SCOPED_TRACE(err);
		const Bytes newTemplate(24, uint8_t(err));
		std::unique_ptr<MOHRecord> newRec;
		ASSERT_EQ(MOHRecord::create(newTemplate.data(), newTemplate.size(), newRec), COS_OK);
		cosapi::test::FailingSync failing(err);
		EXPECT_EQ(store.writeRecord(uint64_t(2), *newRec), COS_OK);
		std::unique_ptr<MOHRecord> back;
		ASSERT_EQ(store.readRecord(uint64_t(2), back), COS_OK);
		EXPECT_EQ(templateOf(*back), newTemplate);
		const Bytes data{ 1, 2, 3 };
		EXPECT_EQ(LocalStorage::writeFile((dir + "plain").c_str(), data.data(), data.size()),
			  COS_OK);
		EXPECT_EQ(readAll(dir + "plain"), data);
	}
}

/* A write that fails before the name changes keeps the old file, and says
 * so as a write error: only a missing directory is "not found". */
TEST_F(StoreFiles, WriteFailuresAreNotMissingDirectories)
{
	const std::string path = tmp.path() + "/data";
	const Bytes old{ 1 }, fresh{ 2, 2 };
	writeAll(path, old);
	struct Case {
		int fileSyncError;
		COSRet expected;
	} cases[] = { { EINVAL, COS_DATA_WRITE_ERROR }, { EIO, COS_DATA_WRITE_ERROR } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.fileSyncError);
		cosapi::test::FailingSync failing(0, c.fileSyncError);
		StoreFile stream(path);
		EXPECT_EQ(stream.replace(fresh.data(), fresh.size()), c.expected);
		EXPECT_EQ(readAll(path), old);
	}
	StoreFile nowhere(tmp.path() + "/missing/data");
	EXPECT_EQ(nowhere.replace(fresh.data(), fresh.size()), COS_FILE_NOT_FOUND);
	writeAll(tmp.path() + "/file", old);
	StoreFile underFile(tmp.path() + "/file/data");
	EXPECT_EQ(underFile.replace(fresh.data(), fresh.size()), COS_FILE_NOT_FOUND);
	EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{ "data", "file" }));
}

/* A crash between a record's temporary file and its rename leaves a whole
 * sealed template beside the records: the store removes such files when it
 * is first used and whenever a record is removed, and nothing else. */
TEST_F(StoreFiles, CrashLeftoversGoWhenTheStoreIsUsedAndOnRemoval)
{
	const Bytes t(20, 3);
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(MOHRecord::create(t.data(), t.size(), rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(3), *rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(4), *rec), COS_OK);
	const Bytes sealed = readAll(dir + "00000003");
	const std::vector<std::string> others = { "00000003.tmp", "notes.AbCdEf", "00000003.AbCdE",
						  "dec_data.bin" };
	for (const std::string &n : others)
		writeAll(dir + n, Bytes{ 7 });
	writeAll(dir + "00000003.AbCdEf", sealed);
	writeAll(dir + "00000009.x1Y2z3", sealed);

	LocalStorage_MOH opened(dir);
	/* Making the store object touches nothing. */
	EXPECT_EQ(LocalStorage::fileExists((dir + "00000003.AbCdEf").c_str()), COS_OK);
	size_t count = 0;
	ASSERT_EQ(opened.getRecordList(nullptr, &count), COS_OK);
	EXPECT_EQ(count, 2u);
	std::vector<std::string> expected = others;
	expected.push_back("00000003");
	expected.push_back("00000004");
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(namesIn(dir), expected);

	/* Later leftovers go with the removal of a record. */
	writeAll(dir + "00000003.QwErTy", sealed);
	_COSAPI_FPRecord three{};
	three.kind = COSAPI_FPDATA_INDEX;
	three.index = 3;
	ASSERT_EQ(opened.removeRecord(&three), COS_OK);
	expected.erase(std::find(expected.begin(), expected.end(), "00000003"));
	EXPECT_EQ(namesIn(dir), expected);
	for (const std::string &n : others)
		EXPECT_EQ(readAll(dir + n), Bytes{ 7 }) << n;
}

/* A removed record must not come back after a crash: the directory is
 * synced after the removal. */
TEST_F(StoreFiles, RemovalIsSyncedInTheDirectory)
{
	const Bytes t(20, 3);
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(MOHRecord::create(t.data(), t.size(), rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(3), *rec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(4), *rec), COS_OK);
	DurableSteps steps;
	_COSAPI_FPRecord three{};
	three.kind = COSAPI_FPDATA_INDEX;
	three.index = 3;
	ASSERT_EQ(store.removeRecord(&three), COS_OK);
	EXPECT_EQ(steps.steps(), (std::vector<DurableSteps::Entry>{
					 { Step::DirectorySynced, tmp.path() + "/store" } }));
	EXPECT_EQ(namesIn(dir), (std::vector<std::string>{ "00000004" }));
}

/* Holds the write of one name in the middle, its synced temporary file
 * locked beside the name, until released. */
class HeldWrite : public cosapi::DurableFile::Probe
{
public:
	explicit HeldWrite(const std::string &name)
		: name_(name), previous_(cosapi::DurableFile::setProbe(this))
	{
	}
	~HeldWrite() override
	{
		release();
		cosapi::DurableFile::setProbe(previous_);
	}
	void onStep(Step step, const std::string &path) override
	{
		if (step != Step::FileSynced || path.rfind(name_ + ".", 0) != 0)
			return;
		std::unique_lock<std::mutex> lock(mutex_);
		temp_ = path;
		changed_.notify_all();
		changed_.wait(lock, [this] { return released_; });
	}
	/* The temporary file, once the write has reached it. */
	std::string held()
	{
		std::unique_lock<std::mutex> lock(mutex_);
		changed_.wait(lock, [this] { return !temp_.empty(); });
		return temp_;
	}
	void release()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		released_ = true;
		changed_.notify_all();
	}

private:
	const std::string name_;
	cosapi::DurableFile::Probe *previous_;
	std::mutex mutex_;
	std::condition_variable changed_;
	std::string temp_;
	bool released_ = false;
};

/* Two writers of one store: removing the last record of one leaves the
 * other's write in progress (its locked temporary file) and the directory
 * it writes into; the other's write then goes through and stays. Only an
 * empty directory is removed: unlocked crash leftovers go, any other file
 * keeps it. */
TEST_F(StoreFiles, RemovingTheLastRecordSparesAnotherWritersFiles)
{
	const Bytes mine(20, 1), theirs(30, 2);
	std::unique_ptr<MOHRecord> mineRec, theirRec;
	ASSERT_EQ(MOHRecord::create(mine.data(), mine.size(), mineRec), COS_OK);
	ASSERT_EQ(MOHRecord::create(theirs.data(), theirs.size(), theirRec), COS_OK);
	ASSERT_EQ(store.writeRecord(uint64_t(1), *mineRec), COS_OK);

	LocalStorage_MOH other(dir);
	COSRet written = COS_UNKOWN;
	std::string temp;
	{
		HeldWrite hold(dir + "00000002");
		std::thread writer([&] { written = other.writeRecord(uint64_t(2), *theirRec); });
		temp = hold.held();
		_COSAPI_FPRecord one{};
		one.kind = COSAPI_FPDATA_INDEX;
		one.index = 1;
		EXPECT_EQ(store.removeRecord(&one), COS_OK);
		EXPECT_EQ(LocalStorage::fileExists(temp.c_str()), COS_OK);
		EXPECT_EQ(LocalStorage::fileExists((dir + "00000001").c_str()), COS_FILE_NOT_FOUND);
		hold.release();
		writer.join();
	}
	EXPECT_EQ(written, COS_OK);
	EXPECT_EQ(namesIn(dir), (std::vector<std::string>{ "00000002" }));
	std::unique_ptr<MOHRecord> back;
	ASSERT_EQ(store.readRecord(uint64_t(2), back), COS_OK);
	EXPECT_EQ(templateOf(*back), theirs);

	/* A file that is no record keeps the directory; an unlocked leftover
	 * does not. */
	_COSAPI_FPRecord two{};
	two.kind = COSAPI_FPDATA_INDEX;
	two.index = 2;
	writeAll(dir + "notes", Bytes{ 7 });
	writeAll(dir + "00000002.AbCdEf", readAll(dir + "00000002"));
	ASSERT_EQ(store.removeRecord(&two), COS_OK);
	EXPECT_EQ(namesIn(dir), (std::vector<std::string>{ "notes" }));
	ASSERT_EQ(store.writeRecord(uint64_t(2), *theirRec), COS_OK);
	std::remove((dir + "notes").c_str());
	writeAll(dir + "00000002.QwErTy", readAll(dir + "00000002"));
	ASSERT_EQ(store.removeRecord(&two), COS_OK);
	EXPECT_EQ(LocalStorage::fileExists(dir.c_str()), COS_FILE_NOT_FOUND);
}

TEST_F(StoreFiles, OpenFileReadsAndReplacesTheWholeFile)
{
	ASSERT_EQ(LocalStorage::mkdirs((tmp.path() + "/a/b").c_str()), COS_OK);
	EXPECT_EQ(modeOf(tmp.path() + "/a"), 0700u);
	EXPECT_EQ(modeOf(tmp.path() + "/a/b"), 0700u);
	/* A backslash separates too. */
	ASSERT_EQ(LocalStorage::mkdirs((tmp.path() + "/c\\d").c_str()), COS_OK);
	EXPECT_EQ(modeOf(tmp.path() + "/c"), 0700u);
	EXPECT_EQ(modeOf(tmp.path() + "/c\\d"), 0700u);
	const std::string path = tmp.path() + "/a/b/data";
	StoreFile stream(path);
	size_t length = 99;
	EXPECT_EQ(LocalStorage::readFileData(&stream, nullptr, &length), COS_FILE_NOT_FOUND);

	const Bytes first{ 1, 2, 3, 4, 5 }, second{ 9, 8 };
	ASSERT_EQ(LocalStorage::writeFileData(&stream, first.data(), first.size()), COS_OK);
	EXPECT_EQ(readAll(path), first);
	EXPECT_EQ(modeOf(path), 0600u);
	length = 0;
	ASSERT_EQ(LocalStorage::readFileData(&stream, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 5u);
	Bytes buf(8, 0);
	length = 4;
	EXPECT_EQ(LocalStorage::readFileData(&stream, buf.data(), &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 5u);
	length = buf.size();
	ASSERT_EQ(LocalStorage::readFileData(&stream, buf.data(), &length), COS_OK);
	EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), first);

	/* A replacement is read back through the same stream, from the start. */
	ASSERT_EQ(LocalStorage::writeFileData(&stream, second.data(), second.size()), COS_OK);
	length = buf.size();
	ASSERT_EQ(LocalStorage::readFileData(&stream, buf.data(), &length), COS_OK);
	EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), second);
	EXPECT_EQ(namesIn(tmp.path() + "/a/b"), (std::vector<std::string>{ "data" }));

	StoreFile nowhere(tmp.path() + "/missing/data");
	EXPECT_EQ(LocalStorage::writeFileData(&nowhere, first.data(), first.size()),
		  COS_FILE_NOT_FOUND);
	EXPECT_EQ(LocalStorage::writeFileData(nullptr, first.data(), first.size()), COS_ARGUMENTBAD);
	EXPECT_EQ(LocalStorage::readFileData(&stream, buf.data(), nullptr), COS_ARGUMENTBAD);
}

TEST_F(StoreFiles, SealedFilesRoundTripAndRefuseChanges)
{
	const std::string path = tmp.path() + "/sealed";
	StoreFile stream(path);
	Bytes plain(40);
	for (size_t i = 0; i < plain.size(); ++i)
		plain[i] = uint8_t(0xA0 + i);
	ASSERT_EQ(LocalStorage::writeEncFile(&stream, plain.data(), plain.size()), COS_OK);
	const Bytes sealed = readAll(path);
	/* IV, three padded blocks, tag; the plaintext appears nowhere. */
	ASSERT_EQ(sealed.size(), 16u + 48u + 32u);
	EXPECT_EQ(std::search(sealed.begin(), sealed.end(), plain.begin(), plain.begin() + 8),
		  sealed.end());
	EXPECT_EQ(modeOf(path), 0600u);

	size_t length = 0;
	ASSERT_EQ(LocalStorage::readEncFile(&stream, nullptr, &length), COS_OK);
	EXPECT_EQ(length, plain.size());
	Bytes buf(64, 0);
	length = 39;
	EXPECT_EQ(LocalStorage::readEncFile(&stream, buf.data(), &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 39u);
	length = buf.size();
	ASSERT_EQ(LocalStorage::readEncFile(&stream, buf.data(), &length), COS_OK);
	EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), plain);

	struct Case {
		const char *what;
		Bytes file;
	};
	Bytes flipped = sealed;
	flipped[16 + 20] ^= 0x80;
	const std::vector<Case> cases = {
		{ "flipped ciphertext bit", flipped },
		{ "cut by one byte", Bytes(sealed.begin(), sealed.end() - 1) },
		{ "tag cut off", Bytes(sealed.begin(), sealed.end() - 32) },
		{ "empty", Bytes{} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		writeAll(path, c.file);
		StoreFile again(path);
		length = buf.size();
		EXPECT_EQ(LocalStorage::readEncFile(&again, buf.data(), &length), COS_CRYPTO_FAIL);
		EXPECT_EQ(length, buf.size());
	}
	/* Another installation's keys do not open it. */
	writeAll(path, sealed);
	{
		storetest::ScopedKeys other(7);
		StoreFile again(path);
		length = buf.size();
		EXPECT_EQ(LocalStorage::readEncFile(&again, buf.data(), &length), COS_CRYPTO_FAIL);
	}
	EXPECT_EQ(LocalStorage::writeEncFile(&stream, plain.data(), 0), COS_ARGUMENTBAD);
	EXPECT_EQ(LocalStorage::writeEncFile(&stream, nullptr, 4), COS_ARGUMENTBAD);
	EXPECT_EQ(LocalStorage::writeEncFile(nullptr, plain.data(), 4), COS_ARGUMENTBAD);
}

} /* namespace */
