/*
 * Each seam is an atomic pointer that is null by default and holds whatever implementation a
 * caller installs. Its accessor loads the pointer with acquire ordering and falls back to a static
 * system implementation when it is null, so every caller gets a usable reference. Each setter
 * swaps in the new pointer and returns the old one, so a test can put it back afterwards. The root
 * directory is a string kept under a mutex, and sysPath prefixes it to absolute system paths.
 */
#include "COSAPI/DeviceIo/CommUtility/Seams.h"

#include <cerrno>

#include <sys/select.h>
#include <sys/time.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace cosapi {
namespace seam {

namespace {

class SystemSyslog : public SyslogApi
{
public:
	void openlog(const char *ident, int option, int facility) override
	{
		::openlog(ident, option, facility);
	}
	void syslog(int priority, const char *format, const char *file, int line,
		    const char *function, const char *message) override
	{
		::syslog(priority, format, file, line, function, message);
	}
	void closelog() override { ::closelog(); }
};

class SystemClock : public Clock
{
public:
	void sleepUs(uint64_t microseconds) override
	{
		/* select() as a microsecond sleep; restart after a signal with
		 * what is left of the time. */
		struct timeval tv;
		// The request is split into whole seconds and a remainder. For example, 1500000 µs becomes
		// tv_sec 1 and tv_usec 500000.
		tv.tv_sec = static_cast<time_t>(microseconds / 1000000);
		tv.tv_usec = static_cast<suseconds_t>(microseconds % 1000000);
		// The loop ends when select returns 0 at the time-out. It also ends when select fails
		// after tv has counted down to zero, so an interrupted wait never restarts with zero time
		// left.
		while (::select(0, nullptr, nullptr, nullptr, &tv) < 0 &&
		       (tv.tv_sec > 0 || tv.tv_usec > 0)) {
		}
	}
	uint64_t nowMs() override
	{
		struct timeval tv;
		::gettimeofday(&tv, nullptr);
		// The sub-millisecond part is truncated. For example, 12 s and 345678 µs give 12345 ms.
		return static_cast<uint64_t>(tv.tv_sec) * 1000 +
		       static_cast<uint64_t>(tv.tv_usec) / 1000;
	}
	uint64_t monotonicUs() override
	{
		struct timespec ts;
		::clock_gettime(CLOCK_MONOTONIC, &ts);
		// CLOCK_MONOTONIC does not move when the wall clock is set, and nanoseconds are truncated
		// to whole microseconds.
		return static_cast<uint64_t>(ts.tv_sec) * 1000000 +
		       static_cast<uint64_t>(ts.tv_nsec) / 1000;
	}
};

class SystemSync : public SyncApi
{
public:
	// errno is read right after the failing fsync, before any other call can overwrite it.
	int syncFile(int fd) override { return ::fsync(fd) == 0 ? 0 : errno; }
	int syncDirectory(int fd) override { return ::fsync(fd) == 0 ? 0 : errno; }
};

SystemSyslog systemSyslog;
SystemClock systemClock;
SystemSync systemSync;
std::atomic<SyslogApi *> currentSyslog{ nullptr };
std::atomic<Clock *> currentClock{ nullptr };
std::atomic<SyncApi *> currentSync{ nullptr };

std::mutex rootMutex;
std::string &rootStorage()
{
	static std::string *root = new std::string(); /* outlives exit-time users */
	return *root;
}

} /* namespace */

SyslogApi &syslogApi()
{
	SyslogApi *api = currentSyslog.load(std::memory_order_acquire);
	// A null pointer means no replacement is installed, so the system syslog is used.
	return api ? *api : systemSyslog;
}

Clock &clock()
{
	Clock *c = currentClock.load(std::memory_order_acquire);
	return c ? *c : systemClock;
}

SyncApi &syncApi()
{
	SyncApi *api = currentSync.load(std::memory_order_acquire);
	return api ? *api : systemSync;
}

SyslogApi *setSyslogApi(SyslogApi *api)
{
	// acq_rel pairs with the acquire loads in the accessors, so a thread that sees the new pointer
	// also sees the object fully built.
	return currentSyslog.exchange(api, std::memory_order_acq_rel);
}

Clock *setClock(Clock *c)
{
	return currentClock.exchange(c, std::memory_order_acq_rel);
}

SyncApi *setSyncApi(SyncApi *api)
{
	return currentSync.exchange(api, std::memory_order_acq_rel);
}

std::string rootDir()
{
	std::lock_guard<std::mutex> lock(rootMutex);
	// A copy is returned, so a later setRootDir cannot change a string the caller still holds.
	return rootStorage();
}

void setRootDir(const std::string &root)
{
	std::lock_guard<std::mutex> lock(rootMutex);
	rootStorage() = root;
}

std::string sysPath(const std::string &absolute)
{
	std::lock_guard<std::mutex> lock(rootMutex);
	// This is plain concatenation with no separator added. Root "/tmp/r" and "/dev/x" give
	// "/tmp/r/dev/x", and an empty root leaves the path unchanged.
	return rootStorage() + absolute;
}

} /* namespace seam */
} /* namespace cosapi */
