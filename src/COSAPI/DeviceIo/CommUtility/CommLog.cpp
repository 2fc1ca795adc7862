#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"

#include <syslog.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

namespace {

/* The longest message: 1,048,575 characters and the NUL. */
constexpr size_t kMessageBufferSize = 1048576;
/* Messages up to this size (NUL included) are built on the stack; only
 * longer ones take memory from the heap, and only what they need. */
constexpr size_t kInlineSize = 1024;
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

/* Room for one message: the inline bytes, or a heap block of the size
 * asked for (at most the longest message). */
class MessageBuffer
{
public:
	/* False when the heap block cannot be had. */
	bool reserve(size_t size)
	{
		size = std::min(size, kMessageBufferSize);
		if (size <= kInlineSize)
			return true;
		heap_.reset(new (std::nothrow) char[size]);
		if (!heap_)
			return false;
		data_ = heap_.get();
		size_ = size;
		return true;
	}

	char *data() { return data_; }
	size_t size() const { return size_; }

private:
	char inline_[kInlineSize];
	std::unique_ptr<char[]> heap_;
	char *data_ = inline_;
	size_t size_ = kInlineSize;
};

} /* namespace */

extern "C" {

CommUtilRet CommUtil_RecLog(const char *ident, unsigned int level, const char *file,
			    const char *function, int line, const char *format, ...)
{
	MessageBuffer buffer;
	buffer.data()[0] = '\0';
	if (format) {
		va_list args;
		va_start(args, format);
		va_list again;
		va_copy(again, args);
		/* vsnprintf cuts an over-long message at the buffer's end. */
		int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
		va_end(args);
		if (written >= 0 && static_cast<size_t>(written) >= buffer.size()) {
			if (!buffer.reserve(static_cast<size_t>(written) + 1)) {
				va_end(again);
				return COMMUTIL_HOST_MEMORY;
			}
			written = std::vsnprintf(buffer.data(), buffer.size(), format, again);
		}
		va_end(again);
		if (written < 0)
			buffer.data()[0] = '\0';
	}

	sendMessage(ident, level, file, function, line, buffer.data());
	return COMMUTIL_OK;
}

CommUtilRet CommUtil_RecData(const char *ident, unsigned int level, const char *file,
			     const char *function, int line, const char *label,
			     const unsigned char *data, size_t count)
{
	static const char kHeader[] = "DATA[ %s ] length [ %zd ]: ";
	const char *shown = label ? label : "(null)";
	const int header = std::snprintf(nullptr, 0, kHeader, shown, static_cast<ssize_t>(count));
	const size_t headerLength = header < 0 ? 0 : static_cast<size_t>(header);
	const size_t dump = data ? count : 0;
	/* Header, two digits per byte and the NUL, or the longest message. */
	size_t wanted = kMessageBufferSize;
	if (headerLength < kMessageBufferSize && dump <= (kMessageBufferSize - headerLength - 1) / 2)
		wanted = headerLength + 2 * dump + 1;
	MessageBuffer buffer;
	if (!buffer.reserve(wanted))
		return COMMUTIL_HOST_MEMORY;

	int written = std::snprintf(buffer.data(), buffer.size(), kHeader, shown,
				    static_cast<ssize_t>(count));
	size_t used = written < 0 ? 0 : static_cast<size_t>(written);
	if (used >= buffer.size())
		used = buffer.size() - 1;

	/* A dump that does not fit is cut at the last whole byte. */
	static const char digits[] = "0123456789abcdef";
	char *out = buffer.data();
	for (size_t i = 0; i < dump && used + 2 < buffer.size(); ++i) {
		out[used++] = digits[data[i] >> 4];
		out[used++] = digits[data[i] & 0x0f];
	}
	out[used] = '\0';

	sendMessage(ident, level, file, function, line, out);
	return COMMUTIL_OK;
}

} /* extern "C" */
