/* The progress rule of every firmware download: before each unit the
 * percentage of image bytes consumed, and one 100 after the closing
 * commands. A null callback means no reports. */
#ifndef COSAPI_DEVICEAPI_LOADER_DOWNLOADPROGRESS_H
#define COSAPI_DEVICEAPI_LOADER_DOWNLOADPROGRESS_H

#include <cstdint>

#include "COSAPI/COSAPIType.h"

namespace cosapi {
namespace loader {

class DownloadProgress
{
public:
	DownloadProgress(COSAPI_ProgressCallback callback, void *user, uint64_t total);

	/* Before a unit: done is the number of image bytes consumed so far. */
	void report(uint64_t done) const;
	/* After the last unit and every closing command succeeded. */
	void finish() const;

	/* done / total * 100 in double precision, capped at 100 and truncated.
	 * With a total of 0 nothing is known: 0 before anything was consumed. */
	static unsigned long percent(uint64_t done, uint64_t total);

private:
	COSAPI_ProgressCallback callback_;
	void *user_;
	uint64_t total_;
};

} /* namespace loader */
} /* namespace cosapi */

#endif
