/*
 * Runs the background state queries of match-on-chip modules. enrol and verify run the module's
 * start command on the caller's thread, then start a thread that writes 0xF1 over the link and
 * reads its answers in kReadSliceMs slices, so stopping_ and the abort flags are checked between
 * reads. Results are stored under mutex_ for takeEnrolStatus and verifyStatus. Under pipeMutex_,
 * owed_ lists each request written while a worker reads, so the worker takes abort answers off
 * before its own and releasePipe drains the rest before giving the pipe back.
 */
#include "COSAPI/FingerprintAPI/MOCStatusWorkers.h"

#include <cstring>
#include <system_error>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/FingerprintAPI/MOCModuleWire.h"
#include "COSAPI/FingerprintAPI/MOCStatusLink.h"

using namespace cosapi::mocwire;

// Both statuses start as DEV_WAITING, so a verifyStatus call before any verify start reports
// waiting.
MOCStatusWorkers::MOCStatusWorkers(MOCStatusLink &link)
	: link_(link), enrolStatus_(COS_DEV_WAITING), verifyStatus_(COS_DEV_WAITING)
{
}

MOCStatusWorkers::~MOCStatusWorkers()
{
	stop();
}

// stopping_ is set first so a worker blocked in awaitReply returns DEV_OP_CANCEL at its next
// timed-out slice; it is never cleared, so a later enrol worker ends before asking.
void MOCStatusWorkers::stop()
{
	stopping_ = true;
	join(verifyWorker_);
	join(enrolWorker_);
}

void MOCStatusWorkers::join(std::thread &worker)
{
	if (worker.joinable())
		worker.join();
	// An empty thread object is not joinable, so joining the same handle again does nothing.
	worker = std::thread();
}

bool MOCStatusWorkers::keepsWaiting(COSRet code)
{
	switch (code) {
	case COS_DEV_WAITING:
	case COS_DEV_FP_NO_FINGER:
	case COS_DEV_FP_NOT_FULL_FINGER:
	case COS_DEV_FP_BAD_IMAGE:
	case COS_DEV_FP_REDUNDANT:
	case COS_DEV_FP_GOOD_FINGER:
	case COS_DEV_FP_WAIT_FINGEROFF:
	case COS_DEV_FP_NOT_FULL_FINGER_ACCEPT:
	case COS_DEV_FP_SIMILAR:
	case COS_DEV_FP_MULTI_FINGER:
		return true;
	default:
		return false;
	}
}

// Same context as the caller's but with a one-slice time-out, so each readReply returns
// DEV_TIMEOUT every 500 ms; the worker gets this copy by value.
_cosDeviceContext MOCStatusWorkers::workerContext(const void *context)
{
	_cosDeviceContext copy;
	BaseAPIEx::init_cosctx(static_cast<const _cosDeviceContext *>(context), &copy);
	copy.hasTimeout = 1;
	copy.timeout = kReadSliceMs;
	return copy;
}

COSRet MOCStatusWorkers::awaitReply(void *handle, const _cosDeviceContext &context,
				    CmdSet_SModule &reply, const std::atomic<bool> &aborted)
{
	// The bound counts from the first read, not per slice: with no answer at all, about 120 slices
	// of 500 ms reach kReadBoundMs and the run ends with DEV_TIMEOUT.
	const uint64_t started = cosapi::seam::clock().nowMs();
	unsigned grace = kAbortGraceSlices;
	for (;;) {
		COSRet ret = reply.resetInData();
		if (ret != COS_OK)
			return ret;
		ret = link_.readReply(handle, &context, reply);
		// An answer or any read error ends the wait; only a slice time-out loops.
		if (ret != COS_DEV_TIMEOUT)
			return ret;
		if (stopping_)
			return COS_DEV_OP_CANCEL;
		// With kAbortGraceSlices at 2, the grace falls to 1, then 0, and the third timed-out slice
		// after the abort is seen returns DEV_OP_CANCEL.
		if (aborted) {
			if (grace == 0)
				return COS_DEV_OP_CANCEL;
			--grace;
		}
		if (cosapi::seam::clock().nowMs() - started >= kReadBoundMs)
			return COS_DEV_TIMEOUT;
	}
}

COSRet MOCStatusWorkers::readBounded(void *handle, const _cosDeviceContext &context,
				     CmdSet_SModule &reply)
{
	// One read on a copy of the context with the 1000 ms abort time-out, used for answers that are
	// discarded or for the abort's own answer.
	_cosDeviceContext bounded = context;
	bounded.hasTimeout = 1;
	bounded.timeout = kAbortTimeoutMs;
	COSRet ret = reply.resetInData();
	if (ret == COS_OK)
		ret = link_.readReply(handle, &bounded, reply);
	return ret;
}

COSRet MOCStatusWorkers::readOwnAnswer(void *handle, const _cosDeviceContext &context,
				       CmdSet_SModule &reply, const std::atomic<bool> &aborted)
{
	for (;;) {
		{
			std::lock_guard<std::mutex> lock(pipeMutex_);
			// Stops at the first entry that is not an abort, which is the state query askState
			// pushed.
			if (owed_.empty() || owed_.front() != Owed::Abort)
				break;
		}
		/* An abort's answer comes first; it only has to be taken off. */
		CmdSet_SModule discarded;
		// Read without pipeMutex_, so the caller can still write an abort meanwhile; its entry is
		// popped only after the read.
		const COSRet ret = readBounded(handle, context, discarded);
		std::lock_guard<std::mutex> lock(pipeMutex_);
		owed_.pop_front();
		if (ret != COS_OK) {
			/* Not answered: the next answer may be the state query's. */
			break;
		}
	}
	// The worker's own answer is awaited in slices, honouring aborted and stopping_.
	const COSRet ret = awaitReply(handle, context, reply, aborted);
	if (ret == COS_OK) {
		std::lock_guard<std::mutex> lock(pipeMutex_);
		if (!owed_.empty())
			owed_.pop_front();
	}
	/* On failure the query's answer stays owed for releasePipe. */
	return ret;
}

COSRet MOCStatusWorkers::askState(void *handle, const _cosDeviceContext &context,
				  CmdSet_SModule &reply, const std::atomic<bool> &aborted)
{
	CmdSet_SModule request;
	COSRet ret = request.compose(kCmdState, nullptr, 0);
	if (ret != COS_OK)
		return ret;
	{
		// Writing and pushing under one lock keeps owed_ in the same order as the requests on the
		// wire when an abort is written from the caller's thread.
		std::lock_guard<std::mutex> lock(pipeMutex_);
		ret = link_.writeRequest(handle, &context, request, true);
		if (ret != COS_OK)
			return ret;
		owed_.push_back(Owed::State);
	}
	// The lock is dropped before reading, so abort can write while this worker waits.
	return readOwnAnswer(handle, context, reply, aborted);
}

void MOCStatusWorkers::releasePipe(void *handle, const _cosDeviceContext &context)
{
	// pipeMutex_ is held across the draining reads, so an abort arriving meanwhile waits, then
	// sees workerReads_ false and reads its own answer.
	std::lock_guard<std::mutex> lock(pipeMutex_);
	/* Being destroyed: the connection goes with this object. */
	while (!owed_.empty() && !stopping_) {
		CmdSet_SModule discarded;
		const COSRet ret = readBounded(handle, context, discarded);
		owed_.pop_front();
		// A timed-out or failed read ends the draining; clear drops the rest.
		if (ret != COS_OK)
			break;
	}
	owed_.clear();
	workerReads_ = false;
}

// Starting a run (true) or undoing a failed start (false) drops any entries left over.
void MOCStatusWorkers::claimPipe(bool claimed)
{
	std::lock_guard<std::mutex> lock(pipeMutex_);
	owed_.clear();
	workerReads_ = claimed;
}

bool MOCStatusWorkers::enrolReleased() const
{
	return stopping_ || enrolAborted_ || enrolSuperseded_;
}

void MOCStatusWorkers::endWorker(void *handle, const void *context, std::thread &worker,
				 const std::atomic<bool> &asking, const std::atomic<bool> &aborted)
{
	// No worker started, or already joined: nothing to end.
	if (!worker.joinable())
		return;
	/* Once aborted it ends within its grace slices; another abort would
	 * only leave the module one more answer to give. */
	if (asking && !aborted)
		(void)abort(handle, context);
	join(worker);
}

void MOCStatusWorkers::endWorkers(void *handle, const void *context)
{
	endWorker(handle, context, enrolWorker_, enrolAsking_, enrolAborted_);
	endWorker(handle, context, verifyWorker_, verifyAsking_, verifyAborted_);
}

// Each answer overwrites a status not yet taken; only failures are queued behind it.
void MOCStatusWorkers::storeEnrolStatus(COSRet code)
{
	std::lock_guard<std::mutex> lock(mutex_);
	enrolStatus_ = code;
	fresh_ = true;
}

// A failure arriving while a status still waits goes to queuedFailure_ and shows after that one is
// taken; a second such failure replaces the first.
void MOCStatusWorkers::storeEnrolFailure(COSRet code)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (fresh_) {
		queuedFailure_ = code;
		return;
	}
	enrolStatus_ = code;
	fresh_ = true;
}

void MOCStatusWorkers::enrolWorker(void *handle, _cosDeviceContext context)
{
	for (;;) {
		/* Between exchanges: a module that keeps answering must not keep
		 * an aborting caller, a new start or a stopping owner waiting. */
		if (enrolReleased()) {
			enrolAsking_ = false;
			storeEnrolFailure(COS_DEV_OP_CANCEL);
			break;
		}
		CmdSet_SModule reply;
		const COSRet ret = askState(handle, context, reply, enrolAborted_);
		if (ret != COS_OK) {
			enrolAsking_ = false;
			storeEnrolFailure(ret);
			break;
		}
		// The reply's status word becomes a COSRet; a keep-waiting code such as NO_FINGER makes
		// the loop ask again.
		COSRet code = RecvParser_SModule::receiveData2COSRet(reply.getStatus());
		/* Released while this answer was on its way: whatever the module
		 * still says, nobody asks again. */
		if (keepsWaiting(code) && enrolReleased())
			code = COS_DEV_OP_CANCEL;
		const bool last = !keepsWaiting(code);
		/* Cleared before the final status shows, so that the caller who
		 * takes it does not abort a worker that has its answer. */
		if (last)
			enrolAsking_ = false;
		storeEnrolStatus(code);
		if (last)
			break;
	}
	// Reached on every exit from the loop, so owed answers are read before the pipe is given back.
	releasePipe(handle, context);
}

// Asks once: the module's single answer ends the run, whatever it says.
void MOCStatusWorkers::verifyWorker(void *handle, _cosDeviceContext context)
{
	CmdSet_SModule reply;
	COSRet ret = askState(handle, context, reply, verifyAborted_);
	if (ret == COS_OK)
		ret = RecvParser_SModule::receiveData2COSRet(reply.getStatus());
	/* Aborted: an answer that says "go on asking" ends the run cancelled. */
	if (keepsWaiting(ret) && (stopping_ || verifyAborted_))
		ret = COS_DEV_OP_CANCEL;
	uint16_t slot = 0;
	uint16_t score = 0;
	if (ret == COS_OK) {
		// An OK answer must carry a big-endian slot and score of 2 bytes each; a shorter one
		// becomes RECEIVE_DATA_INVALID.
		cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
		if (!r.be16(slot) || !r.be16(score))
			ret = COS_RECEIVE_DATA_INVALID;
	}
	// Cleared before the result shows, so endWorker does not abort a worker that already has its
	// answer.
	verifyAsking_ = false;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Slot and score stay 0 unless the answer was OK and complete.
		matchedSlot_ = slot;
		matchedScore_ = score;
		verifyStatus_ = ret;
	}
	releasePipe(handle, context);
}

COSRet MOCStatusWorkers::enrol(void *handle, const void *context,
			       const std::function<COSRet()> &start)
{
	/* The previous run's answer in flight is its last. */
	enrolSuperseded_ = true;
	// The join lasts until the old worker's answer in flight arrives or its read bound runs out;
	// it asks no more after that.
	join(enrolWorker_);
	enrolSuperseded_ = false;
	// A running verify worker is aborted and joined, so only one worker reads the pipe.
	endWorker(handle, context, verifyWorker_, verifyAsking_, verifyAborted_);
	// If the start command fails, no worker runs and the stored status is left as it was.
	COSRet ret = start();
	if (ret != COS_OK)
		return ret;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Earlier statuses and queued failures are dropped, so the first take after this start
		// reports this run.
		fresh_ = false;
		queuedFailure_.reset();
		enrolStatus_ = COS_DEV_WAITING;
	}
	enrolAborted_ = false;
	enrolAsking_ = true;
	// Asking is set and the pipe claimed before the thread exists, so an abort written as soon as
	// this returns is queued for the worker.
	claimPipe(true);
	try {
		enrolWorker_ = std::thread(&MOCStatusWorkers::enrolWorker, this, handle,
					   workerContext(context));
	} catch (const std::system_error &) {
		claimPipe(false);
		enrolAsking_ = false;
		storeEnrolFailure(COS_HOST_MEMORY);
		return COS_HOST_MEMORY;
	}
	return COS_OK;
}

// Example: GOOD_FINGER is stored, then a read failure is queued; the first take returns
// GOOD_FINGER, the second the failure, the third DEV_WAITING.
COSRet MOCStatusWorkers::takeEnrolStatus()
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!fresh_)
		return COS_DEV_WAITING;
	const COSRet taken = enrolStatus_;
	fresh_ = false;
	if (queuedFailure_) {
		enrolStatus_ = *queuedFailure_;
		fresh_ = true;
		queuedFailure_.reset();
	}
	return taken;
}

COSRet MOCStatusWorkers::verify(void *handle, const void *context,
				const std::function<COSRet()> &start)
{
	// No abort here: a previous verify worker is waited for until its one answer arrives or its
	// read bound runs out.
	join(verifyWorker_);
	endWorker(handle, context, enrolWorker_, enrolAsking_, enrolAborted_);
	COSRet ret = start();
	if (ret != COS_OK)
		return ret;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		verifyStatus_ = COS_DEV_WAITING;
	}
	verifyAborted_ = false;
	verifyAsking_ = true;
	claimPipe(true);
	try {
		verifyWorker_ = std::thread(&MOCStatusWorkers::verifyWorker, this, handle,
					    workerContext(context));
	} catch (const std::system_error &) {
		claimPipe(false);
		verifyAsking_ = false;
		std::lock_guard<std::mutex> lock(mutex_);
		verifyStatus_ = COS_HOST_MEMORY;
		return COS_HOST_MEMORY;
	}
	return COS_OK;
}

COSRet MOCStatusWorkers::verifyStatus(uint16_t &slot, uint16_t &score) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	slot = matchedSlot_;
	score = matchedScore_;
	return verifyStatus_;
}

COSRet MOCStatusWorkers::abort(void *handle, const void *context)
{
	// Both flags are set even when no worker runs; the next enrol or verify clears its own before
	// starting a thread.
	enrolAborted_ = true;
	verifyAborted_ = true;
	_cosDeviceContext local;
	BaseAPIEx::init_cosctx(static_cast<const _cosDeviceContext *>(context), &local);
	local.hasTimeout = 1;
	local.timeout = kAbortTimeoutMs;
	CmdSet_SModule request;
	COSRet ret = request.compose(kCmdAbort, nullptr, 0);
	if (ret != COS_OK)
		return ret;
	std::lock_guard<std::mutex> lock(pipeMutex_);
	ret = link_.writeRequest(handle, &local, request, false);
	if (ret != COS_OK)
		return ret;
	// A worker is reading, so the abort's answer is left to it and the write's result is returned.
	if (workerReads_) {
		owed_.push_back(Owed::Abort);
		return COS_OK;
	}
	CmdSet_SModule reply;
	ret = readBounded(handle, local, reply);
	// A module silent for kAbortTimeoutMs leaves the write's OK as the result.
	if (ret == COS_DEV_TIMEOUT)
		return COS_OK;
	if (ret != COS_OK)
		return ret;
	// Otherwise the result is the answer's status word.
	return RecvParser_SModule::receiveData2COSRet(reply.getStatus());
}
