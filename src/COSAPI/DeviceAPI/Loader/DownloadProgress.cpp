#include "COSAPI/DeviceAPI/Loader/DownloadProgress.h"

namespace cosapi {
namespace loader {

namespace {

constexpr unsigned long kComplete = 100;

} /* namespace */

DownloadProgress::DownloadProgress(COSAPI_ProgressCallback callback, void *user, uint64_t total)
	: callback_(callback), user_(user), total_(total)
{
}

unsigned long DownloadProgress::percent(uint64_t done, uint64_t total)
{
	if (total == 0)
		return done == 0 ? 0 : kComplete;
	/* The quotient first, then the factor, so every procedure reports the
	 * same numbers (29 of 100 bytes gives 28, not 29). */
	const double value = static_cast<double>(done) / static_cast<double>(total) * 100.0;
	if (value > static_cast<double>(kComplete))
		return kComplete;
	return static_cast<unsigned long>(value);
}

void DownloadProgress::report(uint64_t done) const
{
	if (callback_)
		callback_(user_, percent(done, total_));
}

void DownloadProgress::finish() const
{
	if (callback_)
		callback_(user_, kComplete);
}

} /* namespace loader */
} /* namespace cosapi */
