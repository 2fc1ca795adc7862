#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "AlgoTestKeys.h"
#include "G3KeyStore.h"
#include "G3TemplateCipher.h"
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
