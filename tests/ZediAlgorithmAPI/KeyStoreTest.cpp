#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "AlgoTestKeys.h"
#include "G3KeyStore.h"
#include "G3TemplateCipher.h"
#include "support/DurableSteps.h"
#include "support/FailingSync.h"
#include "support/RecordingSyslog.h"
#include "support/TempDir.h"

namespace {

using namespace algotest;
using cosapi::test::ScopedRootDir;
using cosapi::test::TempDir;

class G3KeyStore : public ::testing::Test
{
protected:
	void SetUp() override { g3_algorithm_keys_set(nullptr); }
	void TearDown() override { g3_algorithm_keys_set(nullptr); }

	std::string keyFile() const { return dir.path() + G3_KEY_FILE; }

	Bytes fileBytes() const
	{
		std::ifstream in(keyFile(), std::ios::binary);
		return Bytes(std::istreambuf_iterator<char>(in), {});
	}

	TempDir dir;
	ScopedRootDir root{ dir.path() };
};

bool sameKeys(const g3_algorithm_keys *a, const g3_algorithm_keys *b)
{
	return std::memcmp(a, b, sizeof(*a)) == 0;
}

TEST_F(G3KeyStore, FirstUseCreatesAPrivateKeyFile)
{
	dir.makeDir("etc");
	const g3_algorithm_keys *keys = g3_algorithm_keys_get();
	ASSERT_NE(keys, nullptr);
	struct stat st;
	ASSERT_EQ(stat(keyFile().c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	const Bytes file = fileBytes();
	ASSERT_EQ(file.size(), 4 + 1 + sizeof(g3_algorithm_keys));
	EXPECT_EQ(Bytes(file.begin(), file.begin() + 5), (Bytes{ 'K', 'V', 'A', 'K', 1 }));
	EXPECT_EQ(0, std::memcmp(file.data() + 5, keys, sizeof(*keys)));
	/* drawn, not constant: the two template keys differ */
	EXPECT_NE(0, std::memcmp(keys->enroll, keys->verify, 32));

	/* A later process reads the same keys back. */
	const g3_algorithm_keys saved = *keys;
	g3_algorithm_keys_set(nullptr);
	const g3_algorithm_keys *again = g3_algorithm_keys_get();
	ASSERT_NE(again, nullptr);
	EXPECT_TRUE(sameKeys(again, &saved));

	/* A template wrapped under the stored keys unwraps in the next one. */
	Bytes data(30, 0x11);
	int n = 30;
	data.resize(35);
	ASSERT_EQ(encrypt_feature(data.data(), &n, 1), 0);
	g3_algorithm_keys_set(nullptr);
	ASSERT_EQ(decrypt_feature(data.data(), &n, 1), 0);
	EXPECT_EQ(Bytes(data.begin(), data.begin() + n), Bytes(30, 0x11));
}

/* The key file is durable before any key is used: its name is synced in
 * the directory after it is linked into place. */
TEST_F(G3KeyStore, KeyFileIsSyncedInItsDirectoryBeforeUse)
{
	dir.makeDir("etc");
	cosapi::test::DurableSteps steps;
	ASSERT_NE(g3_algorithm_keys_get(), nullptr);
	using Step = cosapi::DurableFile::Step;
	EXPECT_EQ(steps.of(keyFile()), (std::vector<cosapi::test::DurableSteps::Entry>{
					       { Step::FileSynced, keyFile() + ".tmp" },
					       { Step::Placed, keyFile() },
					       { Step::DirectorySynced, dir.path() + "/etc/kvfingeralg" } }));
	struct stat st;
	ASSERT_EQ(stat((dir.path() + "/etc/kvfingeralg").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
}

/* Once the key file is linked into place its keys are the installation's:
 * a directory that cannot be synced afterwards must not make the first
 * start report no keys (and the next start find keys it never used). */
TEST_F(G3KeyStore, KeysInPlaceAreUsedWhenOnlyTheDirectorySyncFails)
{
	dir.makeDir("etc");
	for (int err : { EIO, EINVAL }) {
		SCOPED_TRACE(err);
		std::remove(keyFile().c_str());
		g3_algorithm_keys_set(nullptr);
		cosapi::test::FailingSync failing(err);
		const g3_algorithm_keys *keys = g3_algorithm_keys_get();
		ASSERT_NE(keys, nullptr);
		EXPECT_GT(failing.directories.load(), 0);
		const Bytes file = fileBytes();
		ASSERT_EQ(file.size(), 4 + 1 + sizeof(g3_algorithm_keys));
		EXPECT_EQ(0, std::memcmp(file.data() + 5, keys, sizeof(*keys)));
	}
}

/* A power cut between linking the key file and syncing its directory can
 * lose the name and leave only the temporary file. The next start must not
 * draw new keys while anything sealed under the old ones exists: that
 * would make every stored template and decision-data file unreadable. */
TEST_F(G3KeyStore, LostKeyFileIsNotReplacedWhileSealedDataExists)
{
	dir.makeDir("etc");
	ASSERT_NE(g3_algorithm_keys_get(), nullptr);
	const Bytes keys = fileBytes();
	const std::string templates = dir.path() + "/etc/kvfingers/store/";
	g3_algorithm_keys_guard_dir(templates.c_str());

	struct Case {
		const char *what;
		const char *sealedFile; /* below the root */
		bool refused;
	};
	const Case cases[] = {
		{ "nothing sealed yet", nullptr, false },
		{ "decision data", "etc/kvfingeralg/RO520/dec_data.bin", true },
		{ "a template record", "etc/kvfingers/store/00000003", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		if (c.sealedFile)
			dir.writeFile(c.sealedFile, std::string(64, 's'));
		/* The crash: the name is gone, the temporary file stayed. */
		ASSERT_EQ(unlink(keyFile().c_str()), 0);
		dir.writeFile(std::string(G3_KEY_FILE).substr(1) + ".Ab12Cd", std::string(93, 'k'));
		g3_algorithm_keys_set(nullptr);

		cosapi::test::RecordingSyslog log;
		const g3_algorithm_keys *got = g3_algorithm_keys_get();
		EXPECT_EQ(got == nullptr, c.refused);
		struct stat st;
		EXPECT_EQ(stat(keyFile().c_str(), &st) == 0, !c.refused);
		if (c.refused) {
			/* Asked again: still no keys, said once. */
			EXPECT_EQ(g3_algorithm_keys_get(), nullptr);
			Bytes data(20, 1);
			int n = 15;
			EXPECT_EQ(encrypt_feature(data.data(), &n, 1), -1000);
			size_t said = 0;
			for (const std::string &m : log.messages())
				said += m.find("not drawing new keys") != std::string::npos &&
					m.find(std::string(c.sealedFile)) != std::string::npos;
			EXPECT_EQ(said, 1u);
			/* The sealed data is left as it was. */
			std::ifstream in(dir.path() + "/" + c.sealedFile, std::ios::binary);
			EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(64, 's'));
			/* Restoring the key file brings the old keys back. */
			dir.writeFile(std::string(G3_KEY_FILE).substr(1),
				      std::string(keys.begin(), keys.end()));
			ASSERT_NE(g3_algorithm_keys_get(), nullptr);
		}
		EXPECT_EQ(fileBytes() == keys, c.refused);
		/* The old keys stay the ones in force for the next case. */
		dir.writeFile(std::string(G3_KEY_FILE).substr(1), std::string(keys.begin(), keys.end()));
		g3_algorithm_keys_set(nullptr);
		unlink((dir.path() + G3_KEY_FILE + ".Ab12Cd").c_str());
		if (c.sealedFile)
			unlink((dir.path() + "/" + c.sealedFile).c_str());
	}
}

TEST_F(G3KeyStore, WidenedModeIsTightened)
{
	dir.makeDir("etc");
	ASSERT_NE(g3_algorithm_keys_get(), nullptr);
	ASSERT_EQ(chmod(keyFile().c_str(), 0644), 0);
	g3_algorithm_keys_set(nullptr);
	ASSERT_NE(g3_algorithm_keys_get(), nullptr);
	struct stat st;
	ASSERT_EQ(stat(keyFile().c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
}

/* A damaged key file is not replaced (that would orphan every stored
 * template); wrapping fails with a defined code instead. */
TEST_F(G3KeyStore, DamagedFileIsRefusedAndKept)
{
	const struct {
		const char *what;
		std::string content;
	} cases[] = {
		{ "short", "KVAK\x01" "abc" },
		{ "wrong magic", std::string("XXXX\x01") + std::string(88, 'k') },
		{ "wrong version", std::string("KVAK\x02") + std::string(88, 'k') },
		{ "too long", std::string("KVAK\x01") + std::string(89, 'k') },
	};
	for (const auto &c : cases) {
		dir.writeFile(std::string(G3_KEY_FILE).substr(1), c.content);
		g3_algorithm_keys_set(nullptr);
		EXPECT_EQ(g3_algorithm_keys_get(), nullptr) << c.what;
		Bytes data(20, 1);
		int n = 15;
		EXPECT_EQ(encrypt_feature(data.data(), &n, 1), -1000) << c.what;
		EXPECT_EQ(fileBytes(), Bytes(c.content.begin(), c.content.end())) << c.what;
	}
	dir.writeFile(std::string(G3_KEY_FILE).substr(1), std::string("KVAK\x01") + std::string(88, 'k'));
	g3_algorithm_keys_set(nullptr);
	const g3_algorithm_keys *keys = g3_algorithm_keys_get();
	ASSERT_NE(keys, nullptr);
	EXPECT_EQ(keys->verify[31], 'k');
}

TEST_F(G3KeyStore, FixedKeysOverrideTheFile)
{
	const g3_algorithm_keys fixed = testKeys();
	g3_algorithm_keys_set(&fixed);
	const g3_algorithm_keys *keys = g3_algorithm_keys_get();
	ASSERT_NE(keys, nullptr);
	EXPECT_TRUE(sameKeys(keys, &fixed));
	struct stat st;
	EXPECT_NE(stat(keyFile().c_str(), &st), 0); /* nothing written */
}

} // namespace
