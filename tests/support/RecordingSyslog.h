#ifndef TESTS_SUPPORT_RECORDINGSYSLOG_H
#define TESTS_SUPPORT_RECORDINGSYSLOG_H

#include <mutex>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"

namespace cosapi {
namespace test {

/* Captures every syslog call in order while installed. */
class RecordingSyslog : public seam::SyslogApi
{
public:
	struct Call {
		enum Kind { Open, Log, Close } kind;
		std::string ident;  /* Open */
		int option = 0;     /* Open */
		int facility = 0;   /* Open */
		int priority = 0;   /* Log */
		std::string format; /* Log */
		std::string file;   /* Log */
		int line = 0;       /* Log */
		std::string function; /* Log */
		std::string message;  /* Log */
	};

	RecordingSyslog();
	~RecordingSyslog() override;

	void openlog(const char *ident, int option, int facility) override;
	void syslog(int priority, const char *format, const char *file, int line,
		    const char *function, const char *message) override;
	void closelog() override;

	std::vector<Call> calls() const;
	/* The message texts of all Log calls, in order. */
	std::vector<std::string> messages() const;
	void clear();

private:
	mutable std::mutex mutex_;
	std::vector<Call> calls_;
	seam::SyslogApi *previous_;
};

} /* namespace test */
} /* namespace cosapi */

#endif
