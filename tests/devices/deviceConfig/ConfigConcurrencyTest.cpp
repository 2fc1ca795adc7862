/* Flags set and read from several threads at once: one entry per flag and
 * no reader walking the operation log while it grows. */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DriverConfigFixture.h"
#include "kvbio_util_flags.h"

using kvtest::DriverConfigTest;

namespace {

TEST_F(DriverConfigTest, ConcurrentSettersAddEachFlagOnce)
{
	writeConfig(kvtest::baseConfigJson());
	constexpr int kFlags = 24;
	std::atomic<bool> stop{false};
	std::thread reader([&] {
		while (!stop.load()) {
			(void)KVBio_Util_GetCustomFlag("flag_0");
			(void)KVBio_Util_GetUpdateFWFlag();
		}
	});
	std::vector<std::thread> setters;
	for (int t = 0; t < 3; ++t)
		setters.emplace_back([] {
			for (int i = 0; i < kFlags; ++i)
				KVBio_Util_SetCustomFlag(("flag_" + std::to_string(i)).c_str());
		});
	for (std::thread &s : setters)
		s.join();
	stop = true;
	reader.join();

	DevConfigAll *config = nullptr;
	ASSERT_EQ(load(&config), COS_OK);
	ASSERT_EQ(config->getOpLogCount(), static_cast<size_t>(kFlags));
	for (int i = 0; i < kFlags; ++i)
		EXPECT_TRUE(KVBio_Util_GetCustomFlag(("flag_" + std::to_string(i)).c_str())) << i;
}

} /* namespace */
