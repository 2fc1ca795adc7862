#include "COSAPI/DeviceIo/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/DeviceIo/DEVComm.h"

namespace cosapi {

const _deviceSerialPortInfo SerialPort::kDefaultSettings = { 115200, 0, 3, 0, 0 };

namespace {

constexpr const char kMutexPrefix[] = "SerialComm_Lock_";
/* Rates we do not know run the line at 9600 baud; a requested speed of 0
 * derives its default time-out from that rate instead of dividing by 0. */
constexpr uint32_t kFallbackBaud = 9600;
/* Keeps deadlines representable; far beyond any real transfer. */
constexpr uint64_t kMaxTimeoutMs = uint64_t(1) << 40;
/* The descriptor is waited on in slices of at most this long; between
 * slices the clock seam says how much of the time-out is spent, so the
 * kernel blocks for real while the deadline follows the seam. */
constexpr uint64_t kPollSliceMs = 100;

/* A time-out that runs from the moment it is made. */
class Deadline
{
public:
	explicit Deadline(uint64_t timeoutMs)
		: start_(seam::clock().monotonicUs()),
		  limitUs_(std::min(timeoutMs, kMaxTimeoutMs) * 1000)
	{
	}

	/* Microseconds left; 0 once the time-out is spent. */
	uint64_t leftUs() const
	{
		const uint64_t spent = seam::clock().monotonicUs() - start_;
		return spent >= limitUs_ ? 0 : limitUs_ - spent;
	}

private:
	uint64_t start_;
	uint64_t limitUs_;
};

/* Waits in the kernel until fd is ready for events or the deadline passes. */
DeviceIoRet waitReady(int fd, short events, const Deadline &deadline)
{
	for (;;) {
		const uint64_t leftUs = deadline.leftUs();
		if (leftUs == 0) {
			errno = ETIMEDOUT;
			return DEVIO_TIMEOUT;
		}
		/* Rounded up so the wait never ends before the deadline. */
		const uint64_t leftMs = (leftUs + 999) / 1000;
		const int waitMs = static_cast<int>(std::min(leftMs, kPollSliceMs));

		struct pollfd entry;
		entry.fd = fd;
		entry.events = events;
		entry.revents = 0;
		int rc = ::poll(&entry, 1, waitMs);
		if (rc < 0) {
			if (errno == EINTR)
				continue;
			return DEVIO_COMMUNICATE_FAIL;
		}
		if (rc == 0)
			continue; /* the deadline check above ends it */
		if (entry.revents & events)
			return DEVIO_OK;
		/* Error or hang-up without the readiness we wait for: the device
		 * is gone and waiting longer would only spin. */
		return DEVIO_COMMUNICATE_FAIL;
	}
}

bool tryAgain(int error)
{
	return error == EAGAIN || error == EWOULDBLOCK;
}

} /* namespace */

SerialPort::~SerialPort()
{
	if (fd_ >= 0)
		::close(fd_);
	if (mutex_)
		CommUtil_Mutex_Destroy(mutex_);
}

DeviceIoRet SerialPort::open(const char *path, const _deviceSerialPortInfo &settings,
			     std::unique_ptr<SerialPort> &port)
{
	port.reset();
	if (!path)
		return DEVIO_ARGUMENTBAD;

	std::unique_ptr<SerialPort> opened(new (std::nothrow) SerialPort());
	if (!opened)
		return DEVIO_HOST_MEMORY;

	opened->fd_ = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	if (opened->fd_ < 0)
		return errno == EACCES ? DEVIO_PERMISSION_INVALID : DEVIO_CONNECT_FAIL;

	if (opened->setPort(&settings) != DEVIO_OK)
		return DEVIO_3RD_LIB_INIT_FAIL;

	/* Handles on the same path share this mutex, so their calls take turns. */
	std::string name = std::string(kMutexPrefix) + path;
	CommUtil_MutexHandle mutex = nullptr;
	CommUtilRet made = CommUtil_Mutex_Init(name.c_str(), &mutex);
	if (made != COMMUTIL_OK)
		return DEVComm_CommUtilRetConvert(made);
	opened->mutex_ = mutex;

	port = std::move(opened);
	return DEVIO_OK;
}

speed_t SerialPort::lineSpeed(uint32_t requested)
{
	switch (requested) {
	case 2400: return B2400;
	case 4800: return B4800;
	case 9600: return B9600;
	case 19200: return B19200;
	case 38400: return B38400;
	case 57600: return B57600;
	case 115200: return B115200;
	case 230400: return B230400;
	case 460800: return B460800;
	case 500000: return B500000;
	case 576000: return B576000;
	case 921600: return B921600;
	case 1000000: return B1000000;
	case 1152000: return B1152000;
	case 1500000: return B1500000;
	case 2000000: return B2000000;
	case 2500000: return B2500000;
	case 3000000: return B3000000;
	case 3500000: return B3500000;
	case 4000000: return B4000000;
	default: return B9600;
	}
}

bool SerialPort::lineRecord(const _deviceSerialPortInfo &settings, struct termios &line)
{
	std::memset(&line, 0, sizeof(line));
	::cfmakeraw(&line);

	speed_t rate = lineSpeed(settings.baudRate);
	if (::cfsetispeed(&line, rate) != 0 || ::cfsetospeed(&line, rate) != 0)
		return false;

	line.c_cflag |= CREAD | CLOCAL;
	line.c_cflag &= ~CRTSCTS;
	if (settings.flowControl == 1)
		line.c_cflag |= CRTSCTS;
	else if (settings.flowControl == 2)
		line.c_iflag |= IXON | IXOFF | IXANY;

	line.c_cflag &= ~CSIZE;
	switch (settings.dataBits) {
	case 0: line.c_cflag |= CS5; break;
	case 1: line.c_cflag |= CS6; break;
	case 2: line.c_cflag |= CS7; break;
	default: line.c_cflag |= CS8; break;
	}

	line.c_cflag &= ~(PARENB | PARODD);
	if (settings.parity == 1)
		line.c_cflag |= PARENB | PARODD;
	else if (settings.parity == 2)
		line.c_cflag |= PARENB;

	if (settings.stopBits == 1)
		line.c_cflag |= CSTOPB;
	else
		line.c_cflag &= ~CSTOPB;

	line.c_oflag &= ~OPOST;
	line.c_cc[VMIN] = 1;
	line.c_cc[VTIME] = 1;
	return true;
}

DeviceIoRet SerialPort::setPort(const _deviceSerialPortInfo *settings)
{
	if (!settings)
		return DEVIO_ARGUMENTBAD;

	/* Only proves the node is a terminal; nothing of the current line is
	 * carried over, so a port left in any state comes up the same. */
	struct termios current;
	if (::tcgetattr(fd_, &current) != 0)
		return DEVIO_UNKOWN;

	struct termios line;
	if (!lineRecord(*settings, line))
		return DEVIO_UNKOWN;

	if (::tcflush(fd_, TCIFLUSH) != 0)
		return DEVIO_UNKOWN;
	if (::tcsetattr(fd_, TCSANOW, &line) != 0)
		return DEVIO_UNKOWN;
	speed_ = settings->baudRate;
	return DEVIO_OK;
}

uint64_t SerialPort::timeoutMs(const _deviceContext *ctx, size_t length) const
{
	if (ctx && ctx->hasTimeout)
		return ctx->timeout;
	uint64_t baud = speed_ ? speed_ : kFallbackBaud;
	return (static_cast<uint64_t>(length) * 20 / baud + 5) * 1000;
}

DeviceIoRet SerialPort::output(const _deviceContext *ctx, const uint8_t *data, size_t length)
{
	if (length == 0)
		return DEVIO_OK;
	if (!data)
		return DEVIO_ARGUMENTBAD;

	const uint64_t stallMs = timeoutMs(ctx, length);
	std::optional<Deadline> stall;
	size_t done = 0;
	while (done < length) {
		ssize_t n = ::write(fd_, data + done, length - done);
		if (n > 0) {
			done += static_cast<size_t>(n);
			stall.reset();
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && !tryAgain(errno))
			return DEVIO_COMMUNICATE_FAIL;
		/* The port takes nothing: wait for room instead of spinning,
		 * and give up when it stays full for the whole time-out. */
		if (!stall)
			stall.emplace(stallMs);
		DeviceIoRet waited = waitReady(fd_, POLLOUT, *stall);
		if (waited != DEVIO_OK)
			return waited;
	}
	return DEVIO_OK;
}

DeviceIoRet SerialPort::input(const _deviceContext *ctx, uint8_t *buffer, size_t length)
{
	/* One bound for the waiting and the reading together. */
	const Deadline deadline(timeoutMs(ctx, length));
	if (length == 0)
		return waitReady(fd_, POLLIN, deadline);
	if (!buffer)
		return DEVIO_ARGUMENTBAD;

	size_t got = 0;
	while (got < length) {
		ssize_t n = ::read(fd_, buffer + got, length - got);
		if (n > 0) {
			got += static_cast<size_t>(n);
			continue;
		}
		/* End of file on a terminal means it was hung up. */
		if (n == 0)
			return DEVIO_COMMUNICATE_FAIL;
		if (errno == EINTR)
			continue;
		if (!tryAgain(errno))
			return DEVIO_COMMUNICATE_FAIL;
		DeviceIoRet waited = waitReady(fd_, POLLIN, deadline);
		if (waited != DEVIO_OK)
			return waited;
	}
	return DEVIO_OK;
}

} /* namespace cosapi */
