/*
 * Opens a pseudo-terminal master as the device end and moves bytes over it with non-blocking reads
 * and writes, using poll to wait until a deadline. The slave path found in the constructor is what
 * the host opens. hangUp closes the master and sets it to -1. Every read and write loop checks for
 * -1, so calls made after a hang-up return at once with nothing or with false.
 */
#include "sim/serial/PtyDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace cosapi {
namespace sim {

namespace {

using SteadyClock = std::chrono::steady_clock;

[[noreturn]] void fail(const char *what)
{
	// errno is read when the error is thrown, so no other call may change it first; the
	// constructor restores it after close for this reason.
	throw std::system_error(errno, std::generic_category(), what);
}

int msLeft(SteadyClock::time_point deadline)
{
	using std::chrono::milliseconds;
	auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
	// A deadline already past gives 0 and never a negative value, because poll takes a negative
	// timeout as a wait without end.
	return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} /* namespace */

PtyDevice::PtyDevice()
{
	// O_NONBLOCK makes read and write return EAGAIN instead of blocking, and the loops below then
	// wait in poll.
	master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (master_ < 0)
		fail("posix_openpt");
	char name[128];
	if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
	    ::ptsname_r(master_, name, sizeof(name)) != 0) {
		// close can overwrite errno, so errno is saved and put back so that the thrown error
		// reports the setup call that failed.
		int saved = errno;
		::close(master_);
		errno = saved;
		fail("pty setup");
	}
	path_ = name;
}

PtyDevice::~PtyDevice()
{
	hangUp();
}

std::vector<uint8_t> PtyDevice::read(size_t count, int timeoutMs)
{
	std::vector<uint8_t> out;
	const SteadyClock::time_point deadline =
		SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
	uint8_t chunk[4096];
	while (master_ >= 0 && out.size() < count) {
		// Each read asks only for the bytes still missing, so the result never holds more than
		// count.
		size_t want = std::min(sizeof(chunk), count - out.size());
		ssize_t n = ::read(master_, chunk, want);
		if (n > 0) {
			out.insert(out.end(), chunk, chunk + n);
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		/* EIO: no slave open (the host closed the port). */
		if (n == 0 || errno != EAGAIN)
			break;
		// The deadline is fixed once, so all poll slices together stay within timeoutMs. With 1000
		// ms given and 600 ms already spent, the next poll waits at most 400 ms.
		int left = msLeft(deadline);
		if (left == 0)
			break;
		struct pollfd entry = { master_, POLLIN, 0 };
		// When poll runs out it returns 0 and the loop reads again. That read gets EAGAIN, msLeft
		// is then 0, and the loop ends.
		if (::poll(&entry, 1, left) < 0 && errno != EINTR)
			break;
	}
	return out;
}

std::vector<uint8_t> PtyDevice::readAvailable(int timeoutMs)
{
	std::vector<uint8_t> out;
	if (master_ < 0)
		return out;
	struct pollfd entry = { master_, POLLIN, 0 };
	// Only the first byte is waited for. After that, the loop drains what is already queued and
	// stops at the first EAGAIN, end of file or error.
	if (::poll(&entry, 1, timeoutMs) <= 0 || !(entry.revents & POLLIN))
		return out;
	uint8_t chunk[4096];
	for (;;) {
		ssize_t n = ::read(master_, chunk, sizeof(chunk));
		if (n > 0)
			out.insert(out.end(), chunk, chunk + n);
		else if (n < 0 && errno == EINTR)
			continue;
		else
			break;
	}
	return out;
}

bool PtyDevice::write(const void *data, size_t length, int timeoutMs)
{
	const uint8_t *bytes = static_cast<const uint8_t *>(data);
	size_t done = 0;
	while (master_ >= 0 && done < length) {
		ssize_t n = ::write(master_, bytes + done, length - done);
		if (n > 0) {
			done += static_cast<size_t>(n);
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		// EAGAIN falls through to poll, while any other error ends the write.
		if (n < 0 && errno != EAGAIN)
			return false;
		struct pollfd entry = { master_, POLLOUT, 0 };
		// timeoutMs applies to each stall and not to the whole write, since every poll starts it
		// afresh.
		int ready = ::poll(&entry, 1, timeoutMs);
		if (ready == 0 || (ready < 0 && errno != EINTR))
			return false;
	}
	// Gives true once all bytes are written, which includes a length of 0 on an open master.
	return master_ >= 0;
}

struct termios PtyDevice::lineSettings() const
{
	/* On a master, the terminal requests act on the slave's record. */
	struct termios line;
	if (::tcgetattr(master_, &line) != 0)
		fail("tcgetattr");
	return line;
}

void PtyDevice::setLineSettings(const struct termios &line)
{
	if (::tcsetattr(master_, TCSANOW, &line) != 0)
		fail("tcsetattr");
}

void PtyDevice::hangUp()
{
	// A second call does nothing, and neither does the destructor after an explicit hangUp,
	// because master_ is already -1.
	if (master_ >= 0) {
		::close(master_);
		master_ = -1;
	}
}

} /* namespace sim */
} /* namespace cosapi */
