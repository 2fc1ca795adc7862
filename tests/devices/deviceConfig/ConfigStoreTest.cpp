/* The configuration file as a store: load, cache, append, write back. */
#include <gtest/gtest.h>

#include <ctime>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "DriverConfigFixture.h"
#include "support/DurableSteps.h"
#include "support/FailingSync.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingSyslog.h"

using kvtest::DriverConfigTest;
using kvtest::Json;

namespace {

// getCurConfig does not remember a failed read: each call after a missing file tries again, so the
// same COS_FILE_NOT_FOUND comes back twice and the third call loads the file once it exists. A
// null out pointer still gives COS_ARGUMENTBAD after a good load.
TEST_F(DriverConfigTest, MissingFileIsRetriedOnTheNextCall)
{
	ConfigManager *manager = ConfigManager::getInstance();
	DevConfigAll *config = nullptr;
	EXPECT_EQ(manager->getCurConfig(&config), COS_FILE_NOT_FOUND);
	EXPECT_EQ(manager->getCurConfig(&config), COS_FILE_NOT_FOUND);
	writeConfig(kvtest::baseConfigJson());
	ASSERT_EQ(manager->getCurConfig(&config), COS_OK);
	EXPECT_EQ(config->getHardwareType(), DEV_CONFIG_HW_USB);
	EXPECT_EQ(manager->getCurConfig(nullptr), COS_ARGUMENTBAD);
}

// Once parsed, the tree stays with the manager. Deleting the file does not affect getCurConfig,
// which hands back the very same object.
TEST_F(DriverConfigTest, LoadedTreeIsKeptForTheProcess)
{
	writeConfig(kvtest::baseConfigJson());
	ConfigManager *manager = ConfigManager::getInstance();
	DevConfigAll *first = nullptr;
	ASSERT_EQ(manager->getCurConfig(&first), COS_OK);
	std::filesystem::remove(dir.path() + ConfigManager::kConfigPath);
	DevConfigAll *second = nullptr;
	ASSERT_EQ(manager->getCurConfig(&second), COS_OK);
	// Comparing pointers, not contents, shows that no second parse took place.
	EXPECT_EQ(first, second);
	/* Without force a reload keeps the tree; with it the missing file shows. */
	EXPECT_EQ(manager->loadConfig(0), COS_OK);
	EXPECT_EQ(manager->loadConfig(1), COS_FILE_NOT_FOUND);
}

TEST_F(DriverConfigTest, AppendedEntryIsStoredFirstAndSurvivesAReload)
{
	std::string base = kvtest::baseConfigJson();
	// The 20 replaced characters are exactly `"operation_logs": []`: 16 for the quoted key, 2 for
	// the colon and space and 2 for the brackets. The file therefore starts with one logged entry.
	base.replace(base.find("\"operation_logs\": []"), 20,
		     "\"operation_logs\": [{\"device_sn\": \"AB\", \"operation\": \"calibrate\", "
		     "\"timestamp\": \"2024-01-01 00:00:00:000\"}]");
	writeConfig(base);
	ConfigManager *manager = ConfigManager::getInstance();
	DevConfigAll *config = nullptr;
	ASSERT_EQ(manager->getCurConfig(&config), COS_OK);
	// appendOpLog edits the cached tree that config points to, so the new entry is visible at
	// index 0, ahead of the old one, before anything is stored.
	ASSERT_EQ(manager->appendOpLog("0000000000000000", "update_firmware"), COS_OK);
	ASSERT_EQ(config->getOpLogCount(), 2u);
	EXPECT_EQ(config->getOpLog(0)->getOperation(), "update_firmware");
	ASSERT_EQ(manager->storeConfig(), COS_OK);

	/* Only the new entry differs from the original content. */
	Json stored(cJSON_Parse(readConfig().c_str()));
	ASSERT_TRUE(stored);
	cJSON *logs = cJSON_GetObjectItem(stored.get(), "operation_logs");
	ASSERT_EQ(cJSON_GetArraySize(logs), 2);
	// Detaching the first element and comparing the rest with the original text shows that the
	// store changed nothing else. The final argument 1 makes cJSON_Compare case-sensitive.
	cJSON *added = cJSON_DetachItemFromArray(logs, 0);
	EXPECT_STREQ(cJSON_GetObjectItem(added, "operation")->valuestring, "update_firmware");
	EXPECT_STREQ(cJSON_GetObjectItem(added, "device_sn")->valuestring, "0000000000000000");
	cJSON_Delete(added);
	Json original(cJSON_Parse(base.c_str()));
	EXPECT_TRUE(cJSON_Compare(stored.get(), original.get(), 1));

	DevConfigAll *reloaded = nullptr;
	// Reading the stored file back must give the same order: the appended entry first, and the
	// original entry with serial AB second.
	ASSERT_EQ(load(&reloaded), COS_OK);
	ASSERT_EQ(reloaded->getOpLogCount(), 2u);
	EXPECT_EQ(reloaded->getOpLog(0)->getOperation(), "update_firmware");
	EXPECT_EQ(reloaded->getOpLog(1)->getSN(), "AB");
}

// storeConfig goes through a temporary file next to the target. DurableSteps records, for this
// path, the temporary being synced, then renamed onto the name, then the containing directory
// being synced.
TEST_F(DriverConfigTest, StoredFileIsPrivateAndNoTemporaryRemains)
{
	writeConfig(kvtest::baseConfigJson());
	ConfigManager *manager = ConfigManager::getInstance();
	DevConfigAll *config = nullptr;
	ASSERT_EQ(manager->getCurConfig(&config), COS_OK);
	cosapi::test::DurableSteps steps;
	ASSERT_EQ(manager->storeConfig(), COS_OK);
	/* Synced whole before it takes the name, and the name synced after. */
	const std::string path = dir.path() + ConfigManager::kConfigPath;
	using Step = cosapi::DurableFile::Step;
	EXPECT_EQ(steps.of(path), (std::vector<cosapi::test::DurableSteps::Entry>{
					  { Step::FileSynced, path + ".tmp" },
					  { Step::Placed, path },
					  { Step::DirectorySynced, path.substr(0, path.rfind('/')) } }));
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	// Masking with 0777 drops the file-type bits and leaves only the permissions. 0600 is read and
	// write for the owner alone.
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	size_t files = 0;
	for (const auto &entry : std::filesystem::directory_iterator(
		     std::filesystem::path(dir.path() + ConfigManager::kConfigPath).parent_path()))
		files += entry.is_regular_file() ? 1 : 0;
	// Only the configuration file may remain; a leftover ".tmp" would make the count 2.
	EXPECT_EQ(files, 1u);
}

// getTimeString formats the fake clock's milliseconds. Its 23 characters are the 19 of "YYYY-MM-DD
// hh:mm:ss" plus ":mmm".
TEST_F(DriverConfigTest, TimeStampHasMillisecondsOfTheClock)
{
	std::string stamp = DevConfigAll::getTimeString();
	/* "YYYY-MM-DD hh:mm:ss:mmm"; the fake clock starts at 1,000,000 ms. */
	ASSERT_EQ(stamp.size(), 23u);
	EXPECT_EQ(stamp.substr(19), ":000");
	clock.advanceMs(45);
	// After 45 ms the field reads ":045", zero-padded to three digits.
	EXPECT_EQ(DevConfigAll::getTimeString().substr(19), ":045");

	/* 7 March 2024, 09:05:02 local time, and 45 ms. */
	struct tm local = {};
	local.tm_year = 2024 - 1900;
	local.tm_mon = 2;
	local.tm_mday = 7;
	local.tm_hour = 9;
	local.tm_min = 5;
	local.tm_sec = 2;
	// mktime is left to decide on daylight saving, so the seconds match local time as
	// getTimeString formats it. tm_mon counts from zero and tm_year from 1900.
	local.tm_isdst = -1;
	const uint64_t target = static_cast<uint64_t>(mktime(&local)) * 1000 + 45;
	// The clock only moves forward, so it advances by the difference. target must exceed nowMs
	// because the subtraction is unsigned.
	clock.advanceMs(target - clock.nowMs());
	EXPECT_EQ(DevConfigAll::getTimeString(), "2024-03-07 09:05:02:045");
}

// The file is written at the literal driver path rather than through writeConfig, so any change to
// the path the loader reads fails here.
TEST_F(DriverConfigTest, FileIsReadAtTheDriversFixedPath)
{
	dir.writeFile("usr/lib/biometric-authentication/drivers/tq38wn/com.korvenith.tq38wn.json",
		      kvtest::baseConfigJson());
	DevConfigAll *config = nullptr;
	ASSERT_EQ(load(&config), COS_OK);
	EXPECT_EQ(config->getDriverConfig()->getDeviceName(), "tq38wn");
}

// The serial and operation hold a quote and a brace sequence that would break the entry if copied
// raw into JSON text. Reading back exactly one entry with both strings intact shows they were
// escaped when stored.
TEST_F(DriverConfigTest, AppendedTextIsEscaped)
{
	writeConfig(kvtest::baseConfigJson());
	ConfigManager *manager = ConfigManager::getInstance();
	DevConfigAll *config = nullptr;
	ASSERT_EQ(manager->getCurConfig(&config), COS_OK);
	ASSERT_EQ(manager->appendOpLog("\"}, {", "x\"y"), COS_OK);
	ASSERT_EQ(manager->storeConfig(), COS_OK);
	DevConfigAll *reloaded = nullptr;
	ASSERT_EQ(load(&reloaded), COS_OK);
	ASSERT_EQ(reloaded->getOpLogCount(), 1u);
	EXPECT_EQ(reloaded->getOpLog(0)->getSN(), "\"}, {");
	EXPECT_EQ(reloaded->getOpLog(0)->getOperation(), "x\"y");
}

// Store and append both need a parsed tree and return COS_IN_DATA_INVALID without one. On an
// unparsed DevConfigAll, a null serial is reported as COS_ARGUMENTBAD, so the argument check comes
// before the tree check.
TEST_F(DriverConfigTest, StoreAndAppendNeedALoadedConfiguration)
{
	ConfigManager *manager = ConfigManager::getInstance();
	EXPECT_EQ(manager->storeConfig(), COS_IN_DATA_INVALID);
	EXPECT_EQ(manager->appendOpLog("00", "calibrate"), COS_IN_DATA_INVALID);
	DevConfigAll unparsed;
	EXPECT_EQ(unparsed.appendOpLog("00", "calibrate"), COS_IN_DATA_INVALID);
	EXPECT_EQ(unparsed.appendOpLog(nullptr, "calibrate"), COS_ARGUMENTBAD);
	EXPECT_EQ(manager->writeFile(nullptr), COS_ARGUMENTBAD);
}

// readFile answers a null buffer with the needed length, which counts the terminating NUL: "{}" is
// 2 bytes plus 1, so 3.
TEST_F(DriverConfigTest, ReadFileReportsTheLengthItNeeds)
{
	ConfigManager *manager = ConfigManager::getInstance();
	size_t length = 0;
	EXPECT_EQ(manager->readFile(nullptr, &length), COS_FILE_NOT_FOUND);
	writeConfig("{}");
	ASSERT_EQ(manager->readFile(nullptr, &length), COS_OK);
	EXPECT_EQ(length, 3u);
	char small[2];
	length = sizeof(small);
	// A 2-byte buffer is refused, and length is raised to 3 so the caller can retry with enough
	// room.
	EXPECT_EQ(manager->readFile(small, &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 3u);
	char exact[3] = {'x', 'x', 'x'};
	ASSERT_EQ(manager->readFile(exact, &length), COS_OK);
	// Pre-filling the buffer with 'x' makes STREQ prove that readFile wrote the terminator itself.
	EXPECT_STREQ(exact, "{}");
	EXPECT_EQ(manager->readFile(exact, nullptr), COS_ARGUMENTBAD);
}

TEST_F(DriverConfigTest, OversizedOrSpecialFilesAreNotRead)
{
	// One byte over kMaxConfigSize is refused as COS_FILE_SIZE_OVERFLOW. A directory at the
	// configuration path is reported as not found and never read.
	writeConfig(std::string(ConfigManager::kMaxConfigSize + 1, ' '));
	DevConfigAll *config = nullptr;
	EXPECT_EQ(load(&config), COS_FILE_SIZE_OVERFLOW);
	std::filesystem::remove(dir.path() + ConfigManager::kConfigPath);
	dir.makeDir(configRelative());
	EXPECT_EQ(load(&config), COS_FILE_NOT_FOUND);
}

TEST_F(DriverConfigTest, StoreKeepsTheFileWhenTheTextOutgrowsTheLoadLimit)
{
	/* A description that brings the file just under the limit. */
	std::string text = kvtest::baseConfigJson();
	const std::string word = "\"fingerprint\"";
	// Without the word, the text has text.size() - word.size() bytes. room is what the replacement
	// must add to reach kMaxConfigSize - 8. The word is 13 bytes, so room - 2 'd's plus two quotes
	// fill it exactly.
	const size_t room = ConfigManager::kMaxConfigSize - 8 - (text.size() - word.size());
	text.replace(text.find(word), word.size(), "\"" + std::string(room - 2, 'd') + "\"");
	ASSERT_EQ(text.size(), ConfigManager::kMaxConfigSize - 8);
	writeConfig(text);
	cosapi::test::RecordingSyslog log;
	ConfigManager *manager = ConfigManager::getInstance();
	DevConfigAll *config = nullptr;
	ASSERT_EQ(manager->getCurConfig(&config), COS_OK);
	ASSERT_EQ(manager->appendOpLog("0000000000000000", "update_firmware"), COS_OK);
	// The appended entry pushes the text past the load limit. The store is refused rather than
	// writing a file that the next load would reject.
	EXPECT_EQ(manager->storeConfig(), COS_FILE_SIZE_OVERFLOW);
	EXPECT_TRUE(readConfig() == text); /* unchanged; too long to print */
	ASSERT_EQ(load(&config), COS_OK);
	// The reload shows no entries: the appended one existed only in memory.
	EXPECT_EQ(config->getOpLogCount(), 0u);
	/* Loads and stores log the configuration, but not all of a large one. */
	for (const std::string &line : log.messages())
		EXPECT_LT(line.size(), 8192u);
}

/* A store on a full disk fails and leaves the stored file as it was. */
TEST_F(DriverConfigTest, StoreOnAFullDiskKeepsTheOldFile)
{
	const std::string text = kvtest::baseConfigJson();
	writeConfig(text);
	ConfigManager *manager = ConfigManager::getInstance();
	DevConfigAll *config = nullptr;
	ASSERT_EQ(manager->getCurConfig(&config), COS_OK);
	ASSERT_EQ(manager->appendOpLog("0000000000000000", "update_firmware"), COS_OK);
	{
		// FileSizeLimit caps writes at half the original length, so the new text cannot be written
		// whole. Its scope ends before the file is read back.
		cosapi::test::FileSizeLimit full(text.size() / 2);
		EXPECT_EQ(manager->storeConfig(), COS_DATA_WRITE_ERROR);
	}
	EXPECT_EQ(readConfig(), text);
	size_t files = 0;
	for (const auto &entry : std::filesystem::directory_iterator(
		     std::filesystem::path(dir.path() + ConfigManager::kConfigPath).parent_path()))
		files += entry.is_regular_file() ? 1 : 0;
	// A failed store leaves no temporary behind, just as a successful one doesn't.
	EXPECT_EQ(files, 1u);
}

/* The stored file holds the new text once it is renamed into place: a
 * directory that cannot be synced afterwards is no failed store. */
TEST_F(DriverConfigTest, StoreSucceedsWhenOnlyTheDirectorySyncFails)
{
	writeConfig(kvtest::baseConfigJson());
	ConfigManager *manager = ConfigManager::getInstance();
	DevConfigAll *config = nullptr;
	ASSERT_EQ(manager->getCurConfig(&config), COS_OK);
	// Both errno values from the directory sync are ignored once the rename is done. Each pass
	// appends its own serial, so finding that serial proves that this pass's store reached the
	// file.
	for (int err : { EIO, EINVAL }) {
		SCOPED_TRACE(err);
		const std::string serial = err == EIO ? "00000000000000EE" : "00000000000000FF";
		ASSERT_EQ(manager->appendOpLog(serial.c_str(), "calibrate"), COS_OK);
		cosapi::test::FailingSync failing(err);
		EXPECT_EQ(manager->storeConfig(), COS_OK);
		// A positive count shows the directory sync was actually attempted and failed, rather than
		// skipped.
		EXPECT_GT(failing.directories.load(), 0);
		EXPECT_NE(readConfig().find(serial), std::string::npos);
	}
}

TEST_F(DriverConfigTest, StoreIntoAMissingDirectoryFails)
{
	writeConfig(kvtest::baseConfigJson());
	ConfigManager *manager = ConfigManager::getInstance();
	DevConfigAll *config = nullptr;
	ASSERT_EQ(manager->getCurConfig(&config), COS_OK);
	std::filesystem::remove_all(std::filesystem::path(dir.path() + ConfigManager::kConfigPath)
					    .parent_path());
	// Without its directory the store reports COS_FILE_NOT_FOUND, not a write error.
	EXPECT_EQ(manager->storeConfig(), COS_FILE_NOT_FOUND);
}

} /* namespace */
