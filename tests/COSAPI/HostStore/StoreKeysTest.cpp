/* The store keys are a setting: by default drawn from the installation's
 * key file, made root-only under the system root on first use. */
#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

#include "COSAPI/HostStore/StoreKeys.h"
#include "G3KeyStore.h"
#include "support/TempDir.h"

namespace {

TEST(StoreKeys, DerivedFromTheInstallationKeyFile)
{
	cosapi::test::TempDir root;
	root.makeDir("etc");
	cosapi::test::ScopedRootDir scoped(root.path());
	g3_algorithm_keys_set(nullptr);
	StoreKeys::set(nullptr);

	StoreKeySet first{}, again{};
	ASSERT_TRUE(StoreKeys::get(first));
	ASSERT_TRUE(StoreKeys::get(again));
	EXPECT_EQ(std::memcmp(&first, &again, sizeof(first)), 0);
	EXPECT_NE(std::memcmp(first.record, first.file, 16), 0);

	struct stat st {};
	ASSERT_EQ(stat((root.path() + G3_KEY_FILE).c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);

	/* Keys put in force win until released. */
	StoreKeySet fixed{};
	std::memset(fixed.record, 0x11, 16);
	StoreKeys::set(&fixed);
	StoreKeySet now{};
	ASSERT_TRUE(StoreKeys::get(now));
	EXPECT_EQ(now.record[0], 0x11);
	StoreKeys::set(nullptr);
	ASSERT_TRUE(StoreKeys::get(now));
	EXPECT_EQ(std::memcmp(&now, &first, sizeof(now)), 0);
	g3_algorithm_keys_set(nullptr);
}

} /* namespace */
