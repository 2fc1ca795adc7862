#include "support/RecordingSyslog.h"

namespace cosapi {
namespace test {

RecordingSyslog::RecordingSyslog()
	: previous_(seam::setSyslogApi(this))
{
}

RecordingSyslog::~RecordingSyslog()
{
	seam::setSyslogApi(previous_);
}

void RecordingSyslog::openlog(const char *ident, int option, int facility)
{
	Call call{};
	call.kind = Call::Open;
	// A null ident is stored as empty, because a std::string cannot be built from a null pointer.
	call.ident = ident ? ident : "";
	call.option = option;
	call.facility = facility;
	std::lock_guard<std::mutex> lock(mutex_);
	calls_.push_back(call);
}

void RecordingSyslog::syslog(int priority, const char *format, const char *file, int line,
			     const char *function, const char *message)
{
	Call call{};
	call.kind = Call::Log;
	call.priority = priority;
	call.format = format;
	call.file = file ? file : "";
	call.line = line;
	call.function = function ? function : "";
	call.message = message ? message : "";
	std::lock_guard<std::mutex> lock(mutex_);
	calls_.push_back(call);
}

void RecordingSyslog::closelog()
{
	Call call{};
	// A Close carries no data, so the other fields keep their defaults.
	call.kind = Call::Close;
	std::lock_guard<std::mutex> lock(mutex_);
	calls_.push_back(call);
}

std::vector<RecordingSyslog::Call> RecordingSyslog::calls() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return calls_;
}

std::vector<std::string> RecordingSyslog::messages() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::vector<std::string> out;
	for (const Call &c : calls_) {
		if (c.kind == Call::Log)
			out.push_back(c.message);
	}
	return out;
}

void RecordingSyslog::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	// This drops the record but leaves this instance installed.
	calls_.clear();
}

} /* namespace test */
} /* namespace cosapi */
