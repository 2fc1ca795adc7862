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
 * neither the next start, nor the owner's destruction, nor process exit. */
#ifndef COSAPI_FINGERPRINTAPI_MOCSTATUSWORKERS_H
#define COSAPI_FINGERPRINTAPI_MOCSTATUSWORKERS_H

#include <atomic>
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

	MOCStatusWorkers(const MOCStatusWorkers &) = delete;
	MOCStatusWorkers &operator=(const MOCStatusWorkers &) = delete;

	/* The codes after which the module is asked again. */
	static bool keepsWaiting(COSRet code);

	/* Joins the previous enrol worker, runs start (the start command on
	 * the caller's thread) and, when it succeeds, starts a new worker. */
	COSRet enrol(void *handle, const void *context, const std::function<COSRet()> &start);
	/* The stored enrol status, once; DEV_WAITING when none is fresh. */
	COSRet takeEnrolStatus();

	/* As enrol, for one verification answer. */
	COSRet verify(void *handle, const void *context, const std::function<COSRet()> &start);
	/* The verify status (not consumed); on OK the matched slot and score. */
	COSRet verifyStatus(uint16_t &slot, uint16_t &score) const;

	/* Writes the abort command (1 s) without reading its answer: a worker
	 * may be reading the answer to its state query at this moment. */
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

	std::atomic<bool> stopping_{ false };
	std::atomic<bool> enrolAborted_{ false };
	std::atomic<bool> verifyAborted_{ false };

	/* Touched by the owner's thread only. */
	std::thread enrolWorker_;
	std::thread verifyWorker_;
};

#endif
