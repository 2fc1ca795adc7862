/* Named mutex handles used by exit handlers that run after the library's
 * own exit-time clean-up. */
#include <gtest/gtest.h>

#include <cstdlib>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace {

void *g_exitHandle = nullptr;

void useHandleAtExit()
{
	if (!g_exitHandle)
		return;
	/* Any fault here (use after free, a record freed twice, a leak) makes
	 * the sanitizers end the process with a non-zero code. */
	if (CommUtil_Mutex_Lock(g_exitHandle) != 0 || CommUtil_Mutex_Unlock(g_exitHandle) != 0 ||
	    CommUtil_Mutex_Destroy(g_exitHandle) != 0)
		_Exit(3);
	void *fresh = nullptr;
	if (CommUtil_Mutex_Init("exit-late-fresh", &fresh) != 0 || CommUtil_Mutex_Destroy(fresh) != 0)
		_Exit(4);
}

/* Registered before any ordinary static object is built, so the handler runs
 * after every static destructor of the library. */
__attribute__((constructor(101))) void registerExitUser()
{
	std::atexit(useHandleAtExit);
}

TEST(NamedMutexAtExit, HandleStillUsableAfterLibraryCleanup)
{
	EXPECT_EXIT(
		{
			void *held = nullptr;
			if (CommUtil_Mutex_Init("exit-late-user", &held) != 0)
				_Exit(2);
			/* A second holder that never lets go: its record must stay
			 * reachable, not leak. */
			void *kept = nullptr;
			if (CommUtil_Mutex_Init("exit-kept", &kept) != 0)
				_Exit(2);
			g_exitHandle = held;
			std::exit(0);
		},
		::testing::ExitedWithCode(0), "");
}

} /* namespace */
