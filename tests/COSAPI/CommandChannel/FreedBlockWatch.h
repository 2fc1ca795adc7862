/* Finds secrets left in memory handed back to the heap. A test executable
 * that links FreedBlockWatch.cpp gets global operator new and delete that,
 * while watching, search every freed block for the secret and count those
 * that still hold it. */
#ifndef TESTS_COSAPI_COMMANDCHANNEL_FREEDBLOCKWATCH_H
#define TESTS_COSAPI_COMMANDCHANNEL_FREEDBLOCKWATCH_H

#include <cstddef>

namespace wipetest {

/* The secret must outlive the watch; the count starts again at zero. */
void startWatching(const unsigned char *secret, size_t length);
void stopWatching();
/* Freed blocks that held the secret. */
int leftBehind();

} /* namespace wipetest */

#endif
