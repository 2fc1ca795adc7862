/* Background state polling for modules that answer the state query only
 * when they have something to report: after a start command an enrol
 * worker sends 0xF1 and waits for each answer (again while the answer is
 * a keep-waiting code), a verify worker waits for one; the caller's state
 * queries take what the workers stored and never touch the device.
 *
 * Each stored enrol status is delivered once; a worker failure that
 * arrives while a status still waits to be taken is delivered after it.
 * Worker reads wait in slices of kReadSliceMs up to kReadBoundMs in all
 * (clock seam); after an abort a worker gives the module kAbortGraceSlices
 * slices to answer and then ends with DEV_OP_CANCEL, and destruction
 * releases a waiting worker at its next slice, so a silent module blocks
 * neither the next start, nor the owner's destruction, nor process exit.
 * Nor does a module that answers at once and keeps saying "waiting": after
 * an abort, a new start of the same kind or the owner's stop, the answer in
 * flight is the worker's last, and a keep-waiting one ends it cancelled.
 *
 * The module answers its requests in the order they came, over one pipe:
 * at most one worker runs at a time (a start of one kind aborts and joins
 * a running worker of the other kind, a command of the caller's own ends
 * both first), and while it runs it is the only reader. It reads the answers in the order of the requests it and an
 * abort wrote, discarding the abort's, so no answer is left for the next
 * command; with no worker running the abort reads its answer itself. */
#ifndef COSAPI_FINGERPRINTAPI_MOCSTATUSWORKERS_H
#define COSAPI_FINGERPRINTAPI_MOCSTATUSWORKERS_H

#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"

class CmdSet_SModule;
class MOCStatusLink;

class MOCStatusWorkers
{
public:
	static constexpr uint64_t kReadSliceMs = 500;
	static constexpr uint64_t kReadBoundMs = 60000;
	static constexpr unsigned kAbortGraceSlices = 2;
	static constexpr uint64_t kAbortTimeoutMs = 1000;

	/* link is borrowed and must outlive the workers. */
	explicit MOCStatusWorkers(MOCStatusLink &link);
	/* Releases and joins both workers. */
	~MOCStatusWorkers();
	/* As the destructor, while the owner stays (disconnect, before the
	 * handle closes). Later starts end at once. */
	void stop();

	MOCStatusWorkers(const MOCStatusWorkers &) = delete;
	MOCStatusWorkers &operator=(const MOCStatusWorkers &) = delete;

	/* The codes after which the module is asked again. */
	static bool keepsWaiting(COSRet code);

	/* Joins the previous enrol worker (whose answer in flight is its
	 * last), aborts and joins a running verify worker, runs start (the
	 * start command on the caller's thread) and, when it succeeds, starts
	 * a new worker. */
	COSRet enrol(void *handle, const void *context, const std::function<COSRet()> &start);
	/* The stored enrol status, once; DEV_WAITING when none is fresh. */
	COSRet takeEnrolStatus();

	/* As enrol, for one verification answer. */
	COSRet verify(void *handle, const void *context, const std::function<COSRet()> &start);
	/* The verify status (not consumed); on OK the matched slot and score. */
	COSRet verifyStatus(uint16_t &slot, uint16_t &score) const;

	/* Aborts a worker still waiting for its answer and joins both, so that
	 * a command of the caller's has the reply pipe to itself. */
	void endWorkers(void *handle, const void *context);

	/* Writes the abort command (1 s). A running worker reads its answer
	 * in turn; otherwise it is read here, and a module that does not
	 * answer within the time-out leaves the write's result. */
	COSRet abort(void *handle, const void *context);

private:
	static _cosDeviceContext workerContext(const void *context);
	COSRet awaitReply(void *handle, const _cosDeviceContext &context, CmdSet_SModule &reply,
			  const std::atomic<bool> &aborted);
	/* Writes 0xF1 and waits for its answer; the status stays in reply. */
	COSRet askState(void *handle, const _cosDeviceContext &context, CmdSet_SModule &reply,
			const std::atomic<bool> &aborted);
	void enrolWorker(void *handle, _cosDeviceContext context);
	void verifyWorker(void *handle, _cosDeviceContext context);
	/* Reads the answer owed to the worker's state query, first taking the
	 * answers of aborts written before it. */
	COSRet readOwnAnswer(void *handle, const _cosDeviceContext &context, CmdSet_SModule &reply,
			     const std::atomic<bool> &aborted);
	COSRet readBounded(void *handle, const _cosDeviceContext &context, CmdSet_SModule &reply);
	/* Reads what is still owed, then gives the pipe back. */
	void releasePipe(void *handle, const _cosDeviceContext &context);
	/* Aborts a worker that still asks and is not aborted yet, then joins it. */
	void endWorker(void *handle, const void *context, std::thread &worker,
		       const std::atomic<bool> &asking, const std::atomic<bool> &aborted);
	/* The enrol worker is to ask no more. */
	bool enrolReleased() const;
	void claimPipe(bool claimed);
	void storeEnrolStatus(COSRet code);
	void storeEnrolFailure(COSRet code);
	static void join(std::thread &worker);

	MOCStatusLink &link_;

	mutable std::mutex mutex_;
	COSRet enrolStatus_;
	bool fresh_ = false;
	std::optional<COSRet> queuedFailure_;
	COSRet verifyStatus_;
	uint16_t matchedSlot_ = 0;
	uint16_t matchedScore_ = 0;

	/* Requests whose answers a running worker still has to read, in the
	 * order they were written; writes happen under pipeMutex_. */
	enum class Owed { State, Abort };
	std::mutex pipeMutex_;
	std::deque<Owed> owed_;
	bool workerReads_ = false;

	std::atomic<bool> stopping_{ false };
	std::atomic<bool> enrolAborted_{ false };
	std::atomic<bool> verifyAborted_{ false };
	/* A new enrolment start waits for the previous run to end. */
	std::atomic<bool> enrolSuperseded_{ false };
	/* A worker still waits for the answer that ends its run. */
	std::atomic<bool> enrolAsking_{ false };
	std::atomic<bool> verifyAsking_{ false };

	/* Touched by the owner's thread only. */
	std::thread enrolWorker_;
	std::thread verifyWorker_;
};

#endif
