#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

namespace {

constexpr size_t kMessageBufferSize = 1048576;
constexpr const char kDefaultIdent[] = "korvenith";
constexpr const char kMessageFormat[] = "%s:%d:%s: %s";

int mapLevel(unsigned int level)
{
	switch (level) {
	case 0: return LOG_CRIT;
	case 1: return LOG_ERR;
	case 2: return LOG_WARNING;
	case 3: return LOG_INFO;
	default: return LOG_DEBUG;
	}
}

/* The log is opened and closed around every message so that one caller's
 * identity never leaks into the next message. */
void sendMessage(const char *ident, unsigned int level, const char *file,
		 const char *function, int line, const char *message)
{
	cosapi::seam::SyslogApi &api = cosapi::seam::syslogApi();
	api.openlog(ident ? ident : kDefaultIdent, LOG_PID | LOG_CONS, LOG_SYSLOG);
	api.syslog(mapLevel(level), kMessageFormat, file, line, function, message);
	api.closelog();
}

std::unique_ptr<char[]> allocMessageBuffer()
{
	return std::unique_ptr<char[]>(new (std::nothrow) char[kMessageBufferSize]);
}

} /* namespace */

extern "C" {

CommUtilRet CommUtil_RecLog(const char *ident, unsigned int level, const char *file,
			    const char *function, int line, const char *format, ...)
{
	std::unique_ptr<char[]> buffer = allocMessageBuffer();
	if (!buffer)
		return COMMUTIL_HOST_MEMORY;

	buffer[0] = '\0';
	if (format) {
		va_list args;
		va_start(args, format);
		/* vsnprintf cuts an over-long message at the buffer's end. */
		int written = std::vsnprintf(buffer.get(), kMessageBufferSize, format, args);
		va_end(args);
		if (written < 0)
			buffer[0] = '\0';
	}

	sendMessage(ident, level, file, function, line, buffer.get());
	return COMMUTIL_OK;
}

CommUtilRet CommUtil_RecData(const char *ident, unsigned int level, const char *file,
			     const char *function, int line, const char *label,
			     const unsigned char *data, size_t count)
{
	std::unique_ptr<char[]> buffer = allocMessageBuffer();
	if (!buffer)
		return COMMUTIL_HOST_MEMORY;

	int header = std::snprintf(buffer.get(), kMessageBufferSize, "DATA[ %s ] length [ %zd ]: ",
				   label ? label : "(null)", static_cast<ssize_t>(count));
	size_t used = header < 0 ? 0 : static_cast<size_t>(header);
	if (used >= kMessageBufferSize)
		used = kMessageBufferSize - 1;
	buffer[used] = '\0';

	/* A dump that does not fit is cut at the last whole byte. */
	static const char digits[] = "0123456789abcdef";
	for (size_t i = 0; data && i < count && used + 2 < kMessageBufferSize; ++i) {
		buffer[used++] = digits[data[i] >> 4];
		buffer[used++] = digits[data[i] & 0x0f];
	}
	buffer[used] = '\0';

	sendMessage(ident, level, file, function, line, buffer.get());
	return COMMUTIL_OK;
}

} /* extern "C" */
