/*
 * Replaces global operator new and delete with malloc and free, so every block the C++ heap takes
 * back passes through inspect before it is freed. While watching, inspect searches the block's
 * whole usable size, not just the size asked for, for the secret and counts each block that still
 * holds it.
 */
#include "FreedBlockWatch.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

const unsigned char *g_secret = nullptr;
size_t g_secretLength = 0;
std::atomic<bool> g_watching{ false };
std::atomic<int> g_leftBehind{ 0 };

void inspect(void *block)
{
	if (!block || !g_watching.load())
		return;
	const auto *begin = static_cast<const unsigned char *>(block);
	const auto *end = begin + malloc_usable_size(block);
	if (std::search(begin, end, g_secret, g_secret + g_secretLength) != end)
		g_leftBehind++;
}

} /* namespace */

namespace wipetest {

void startWatching(const unsigned char *secret, size_t length)
{
	// Watching goes off before the secret pointer and length change, so a block freed in between
	// is not searched with a half-set secret.
	g_watching = false;
	g_secret = secret;
	g_secretLength = length;
	g_leftBehind = 0;
	g_watching = true;
}

void stopWatching()
{
	g_watching = false;
}

int leftBehind()
{
	return g_leftBehind.load();
}

} /* namespace wipetest */

void *operator new(size_t size)
{
	// A zero-size request takes one byte, since malloc(0) may return null, which would be thrown
	// as bad_alloc.
	if (void *block = std::malloc(size ? size : 1))
		return block;
	throw std::bad_alloc();
}

void *operator new[](size_t size)
{
	return operator new(size);
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
	return std::malloc(size ? size : 1);
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
	return std::malloc(size ? size : 1);
}

void operator delete(void *block) noexcept
{
	inspect(block);
	std::free(block);
}

void operator delete[](void *block) noexcept
{
	operator delete(block);
}

void operator delete(void *block, size_t) noexcept
{
	operator delete(block);
}

void operator delete[](void *block, size_t) noexcept
{
	operator delete(block);
}
