/* A module that answers state queries (0xF1) when the test says so: it
 * sits in front of an FpModuleSim and lets the reply to a state query read
 * through only against a credit the test grants; a read without a credit
 * finds nothing (the transport's time-out), as a module that has nothing
 * to report yet. Writes and the replies to other commands go through at
 * once (every request in these tests gets exactly one reply).
 *
 *   FpPacedEndpoint paced(sim);
 *   FpSimDevice dev(paced);
 *   ... a worker writes 0xF1 and keeps reading ...
 *   paced.waitEmptyReads(1);   // it is waiting
 *   paced.grant(1);            // one answer goes through */
#ifndef TESTS_SIM_FPMODULE_FPPACEDENDPOINT_H
#define TESTS_SIM_FPMODULE_FPPACEDENDPOINT_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

class FpModuleSim;

class FpPacedEndpoint : public FpSimEndpoint
{
public:
	explicit FpPacedEndpoint(FpModuleSim &sim) : sim_(sim) {}

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override;

	void grant(size_t replies);
	/* From now on, once an abort is written the module answers state
	 * queries at once (it has the cancellation to report), until the next
	 * start command. */
	void answerStateAfterAbort();
	/* Replies that went through. */
	size_t served() const;
	/* Waits (really, at most 10 s) until this many reads found no credit
	 * since the last grant; false when they did not. */
	bool waitEmptyReads(size_t count);
	/* Waits until this many replies went through in all. */
	bool waitServed(size_t count);

private:
	FpModuleSim &sim_;
	mutable std::mutex mutex_;
	std::condition_variable changed_;
	/* The command of each reply the simulator holds, in order. */
	std::deque<uint8_t> pending_;
	size_t credits_ = 0;
	bool releaseOnAbort_ = false;
	bool released_ = false;
	size_t served_ = 0;
	size_t emptyReads_ = 0;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
