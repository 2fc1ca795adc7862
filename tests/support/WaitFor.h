/* Waits on an observed condition instead of a sleep: polls until cond()
 * holds. The cap only ends a test that would otherwise hang; a loaded
 * machine never comes near it.
 *
 *   EXPECT_TRUE(cosapi::test::waitFor([&] { return rom.wasReset(); }));
 */
#ifndef TESTS_SUPPORT_WAITFOR_H
#define TESTS_SUPPORT_WAITFOR_H

#include <chrono>
#include <thread>

namespace cosapi {
namespace test {

template <typename Cond>
bool waitFor(Cond cond, std::chrono::milliseconds cap = std::chrono::minutes(2))
{
	const auto end = std::chrono::steady_clock::now() + cap;
	while (!cond()) {
		if (std::chrono::steady_clock::now() >= end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

} /* namespace test */
} /* namespace cosapi */

#endif
