/* Waits for a condition that another thread or the kernel brings about. The
 * limit only keeps a broken build from hanging: a test passes as soon as the
 * condition holds, however slow the machine. */
#ifndef TESTS_SUPPORT_EVENTUALLY_H
#define TESTS_SUPPORT_EVENTUALLY_H

#include <chrono>
#include <thread>

namespace cosapi {
namespace test {

template<typename Predicate>
bool eventually(Predicate predicate,
		std::chrono::milliseconds limit = std::chrono::milliseconds(60000))
{
	const auto deadline = std::chrono::steady_clock::now() + limit;
	while (!predicate()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

} /* namespace test */
} /* namespace cosapi */

#endif
