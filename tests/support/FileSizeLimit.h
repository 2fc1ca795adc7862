/* A full disk for the scope: files of this process cannot grow past the
 * given size (RLIMIT_FSIZE), so a write beyond it fails part-way as on a
 * full disk (EFBIG instead of ENOSPC, the signal ignored). Reads and other
 * processes are not affected. */
#ifndef TESTS_SUPPORT_FILESIZELIMIT_H
#define TESTS_SUPPORT_FILESIZELIMIT_H

#include <csignal>
#include <stdexcept>

#include <sys/resource.h>

namespace cosapi {
namespace test {

class FileSizeLimit
{
public:
	explicit FileSizeLimit(rlim_t bytes)
	{
		previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
		if (getrlimit(RLIMIT_FSIZE, &previous_) != 0)
			throw std::runtime_error("getrlimit");
		struct rlimit limited = previous_;
		limited.rlim_cur = bytes;
		if (setrlimit(RLIMIT_FSIZE, &limited) != 0)
			throw std::runtime_error("setrlimit");
	}
	~FileSizeLimit()
	{
		setrlimit(RLIMIT_FSIZE, &previous_);
		std::signal(SIGXFSZ, previousSignal_);
	}
	FileSizeLimit(const FileSizeLimit &) = delete;
	FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
	struct rlimit previous_ {};
	void (*previousSignal_)(int) = SIG_DFL;
};

} /* namespace test */
} /* namespace cosapi */

#endif
