/* Helpers of the CCID transport tests: hand-written byte vectors, bounded
 * waits and the process's thread count. */
#ifndef TESTS_COSAPI_DEVICEIO_CCID_CCIDTESTSUPPORT_H
#define TESTS_COSAPI_DEVICEIO_CCID_CCIDTESTSUPPORT_H

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/Eventually.h"
#include "support/HexBytes.h"

namespace ccidtest {

using Bytes = std::vector<uint8_t>;

using cosapi::test::hex;

inline Bytes concat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

/* Threads of this process right now. */
inline unsigned threadCount()
{
	unsigned count = 0;
	DIR *dir = ::opendir("/proc/self/task");
	if (!dir)
		return 0;
	while (struct dirent *entry = ::readdir(dir))
		if (entry->d_name[0] != '.')
			count++;
	::closedir(dir);
	return count;
}

using cosapi::test::eventually;

} /* namespace ccidtest */

#endif
