/* Process-wide seams between the library and the system: the syslog calls,
 * the clock and sleeps, the syncs of durable files, and the root directory
 * of fixed system paths.
 * Production code never sets them; tests swap in recorders and fakes. */
#ifndef COSAPI_COMMUTIL_SEAMS_H
#define COSAPI_COMMUTIL_SEAMS_H

#include <cstdint>
#include <string>

namespace cosapi {
namespace seam {

class SyslogApi
{
public:
	virtual ~SyslogApi() = default;
	virtual void openlog(const char *ident, int option, int facility) = 0;
	/* format is always "%s:%d:%s: %s" with these four arguments. */
	virtual void syslog(int priority, const char *format, const char *file, int line,
			    const char *function, const char *message) = 0;
	virtual void closelog() = 0;
};

class Clock
{
public:
	virtual ~Clock() = default;
	virtual void sleepUs(uint64_t microseconds) = 0;
	/* Wall-clock milliseconds (seconds * 1000 + microseconds / 1000). */
	virtual uint64_t nowMs() = 0;
	/* Microseconds that only move forward, for deadlines: a wall clock set
	 * back must not stretch a time-out. Fakes, whose time only moves
	 * forward anyway, need not override it. */
	virtual uint64_t monotonicUs() { return nowMs() * 1000; }
};

/* fsync of a written file and of the directory that holds its name. Some
 * file systems cannot sync a directory (EINVAL); disks fail (EIO). Results
 * are 0 or an errno value. */
class SyncApi
{
public:
	virtual ~SyncApi() = default;
	virtual int syncFile(int fd) = 0;
	virtual int syncDirectory(int fd) = 0;
};

/* Current implementations; never null. */
SyslogApi &syslogApi();
Clock &clock();
SyncApi &syncApi();

/* Replace an implementation (nullptr restores the system one); returns the
 * previous one. The caller keeps ownership and keeps it alive while set. */
SyslogApi *setSyslogApi(SyslogApi *api);
Clock *setClock(Clock *clock);
SyncApi *setSyncApi(SyncApi *api);

/* Fixed system paths ("/sys/...", "/dev/...", "/etc/...", "/proc/...") are
 * opened through sysPath(), which prefixes them with the root directory
 * (empty in production). */
std::string sysPath(const std::string &absolute);
std::string rootDir();
void setRootDir(const std::string &root);

} /* namespace seam */
} /* namespace cosapi */

#endif
