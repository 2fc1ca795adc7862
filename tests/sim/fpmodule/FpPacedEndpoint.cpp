/*
 * Holds back the replies to state queries (0xF1) from an FpModuleSim until the test grants
 * credits, and lets every other write and read through. A write goes to the simulator under the
 * lock, and each request it adds is appended to pending_, so pending_ follows the simulator's
 * replies in order. A bulk read checks the head of pending_: a held state query with no credit
 * counts an empty read, pauses and reports a time-out. Otherwise it uses a credit if needed, drops
 * the head and reads from the simulator outside the lock. grant, waitEmptyReads and waitServed run
 * on the test's thread and meet the reader through changed_.
 */
#include "sim/fpmodule/FpPacedEndpoint.h"

#include <chrono>

#include "sim/fpmodule/FpModuleSim.h"

namespace cosapi {
namespace sim {

namespace {

constexpr uint32_t kWrite = 1;
constexpr uint32_t kBulkRead = 2;
constexpr uint8_t kStateQuery = 0xF1;
constexpr uint8_t kAbort = 0xF2;
/* Real pause of a read that finds nothing, so a reader does not spin. */
constexpr std::chrono::milliseconds kEmptyReadPause{ 1 };
constexpr std::chrono::seconds kGuard{ 10 };

} /* namespace */

DeviceIoRet FpPacedEndpoint::sendCmd(const _deviceContext *ctx, const uint8_t *in,
				     size_t inLength, uint8_t *out, size_t *outLength)
{
	if (ctx && ctx->mode == kWrite) {
		std::lock_guard<std::mutex> lock(mutex_);
		// Counted before the write so only the requests this write adds are mirrored; the loop
		// handles a write that adds none, one or several.
		const size_t before = sim_.requests().size();
		const DeviceIoRet ret = sim_.sendCmd(ctx, in, inLength, out, outLength);
		const auto requests = sim_.requests();
		for (size_t i = before; i < requests.size(); ++i) {
			const uint8_t command = requests[i].command;
			pending_.push_back(command);
			// An abort ends pacing only after answerStateAfterAbort has been called, and 0x31,
			// 0x32 or 0x33 turn pacing back on.
			if (command == kAbort && releaseOnAbort_)
				released_ = true;
			else if (command == 0x31 || command == 0x32 || command == 0x33)
				released_ = false;
		}
		return ret;
	}
	// A null ctx or any other mode, such as the interrupt read, bypasses pacing and leaves
	// pending_ untouched.
	if (!ctx || ctx->mode != kBulkRead)
		return sim_.sendCmd(ctx, in, inLength, out, outLength);
	{
		std::unique_lock<std::mutex> lock(mutex_);
		// Only a state-query reply at the head is held, so replies to other commands go through
		// even with no credits.
		const bool paced = !released_ && !pending_.empty() && pending_.front() == kStateQuery;
		if (paced && credits_ == 0) {
			++emptyReads_;
			changed_.notify_all();
			// wait_for gives up the mutex for up to 1 ms so grant can run, and the read reports a
			// time-out either way.
			changed_.wait_for(lock, kEmptyReadPause);
			return DEVIO_TIMEOUT;
		}
		if (paced)
			--credits_;
		if (!pending_.empty())
			pending_.pop_front();
	}
	// The simulator is read outside the lock, so a slow reply does not block grant or the waiters.
	const DeviceIoRet ret = sim_.sendCmd(ctx, in, inLength, out, outLength);
	std::lock_guard<std::mutex> lock(mutex_);
	++served_;
	changed_.notify_all();
	return ret;
}

void FpPacedEndpoint::answerStateAfterAbort()
{
	std::lock_guard<std::mutex> lock(mutex_);
	releaseOnAbort_ = true;
}

void FpPacedEndpoint::grant(size_t replies)
{
	std::lock_guard<std::mutex> lock(mutex_);
	credits_ += replies;
	// After the reset, waitEmptyReads counts only the reads that find no credit after this grant.
	emptyReads_ = 0;
	changed_.notify_all();
}

size_t FpPacedEndpoint::served() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return served_;
}

bool FpPacedEndpoint::waitEmptyReads(size_t count)
{
	std::unique_lock<std::mutex> lock(mutex_);
	// The predicate is checked again after every wake-up; the result is false if 10 s pass first.
	return changed_.wait_for(lock, kGuard, [&] { return emptyReads_ >= count; });
}

bool FpPacedEndpoint::waitServed(size_t count)
{
	std::unique_lock<std::mutex> lock(mutex_);
	return changed_.wait_for(lock, kGuard, [&] { return served_ >= count; });
}

} /* namespace sim */
} /* namespace cosapi */
