// Linked with --wrap=KSAlloc,--wrap=KSCAlloc so that the algorithm's
// allocations can be made to fail one by one.
#include <cstddef>

#include "KeypointTestUtil.h"

namespace {
long g_remaining = -1;
bool g_refused = false;

bool refuse()
{
	if (g_remaining < 0)
		return false;
	if (g_remaining == 0) {
		g_refused = true;
		return true;
	}
	--g_remaining;
	return false;
}
} // namespace

extern "C" {
void *__real_KSAlloc(size_t size);
void *__real_KSCAlloc(size_t count, size_t size);

void *__wrap_KSAlloc(size_t size)
{
	return refuse() ? nullptr : __real_KSAlloc(size);
}

void *__wrap_KSCAlloc(size_t count, size_t size)
{
	return refuse() ? nullptr : __real_KSCAlloc(count, size);
}
}

namespace g3test {

void failAllocationsAfter(long n)
{
	g_remaining = n;
	g_refused = false;
}

void stopFailing()
{
	g_remaining = -1;
}

bool allocationRefused()
{
	return g_refused;
}

} // namespace g3test
