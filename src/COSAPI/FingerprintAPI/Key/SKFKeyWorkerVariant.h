/* The SKF-style key variants whose state polling runs on worker threads:
 * after a start, a worker waits for the key's state replies and the
 * caller's state queries only read what it left. The enrolment state is a
 * one-slot mailbox (each state handed out once, a newer one replaces an
 * untaken one); a final failure that finds the slot taken waits behind it,
 * so it always reaches the caller. The verification state stays until the
 * next start.
 *
 * keySendsStates: the UART keys send their state replies on their own, so
 * the workers only read (and a broken reply makes them abort twice).
 *
 * Stopping (disconnect, destruction): the stop flag is checked between a
 * worker's exchanges; stopWorkers also writes the abort, which the key
 * answers on a worker's pending read, then joins. Lock order: mutex_ is
 * the only lock here and is never held across I/O or a join; the
 * transport's own locks are taken only outside it. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_SKFKEYWORKERVARIANT_H
#define COSAPI_FINGERPRINTAPI_KEY_SKFKEYWORKERVARIANT_H

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/KeyApdu/KeyWire.h"

template<class Base>
class SKFKeyWorkerVariant : public Base
{
public:
	template<class Adapter>
	SKFKeyWorkerVariant(Adapter *transport, bool keySendsStates)
		: Base(transport), keySendsStates_(keySendsStates)
	{
	}

	~SKFKeyWorkerVariant() override
	{
		requestStop();
		join(m_verifyThread);
		join(m_enrollThread);
	}

	void stopWorkers(void *handle, void *context) override
	{
		if (requestStop())
			abortFP(handle, context);
		join(m_verifyThread);
		join(m_enrollThread);
	}

	COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *) override
	{
		COSRet ret = this->usable();
		if (ret != COS_OK)
			return ret;
		join(m_enrollThread);
		ret = this->m_enrolment.start(*this, handle, context, [&] {
			return this->link().transact(handle, ctxOf(context), command(kw::kSkfEnroll, 0),
						     nullptr);
		});
		if (ret != COS_OK)
			return ret;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			m_enrollState.reset();
			finalPending_.reset();
		}
		_cosDeviceContext caller{};
		BaseAPIEx::init_cosctx(ctxOf(context), &caller);
		return start(m_enrollThread, [this, handle, caller] { enroll_thread(handle, caller); });
	}

	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *,
				_COSAPI_FPRecord *record) override
	{
		COSRet ret = this->usable();
		if (ret != COS_OK)
			return ret;
		COSRet state;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			if (!m_enrollState)
				return COS_DEV_WAITING;
			state = *m_enrollState;
			m_enrollState = finalPending_;
			finalPending_.reset();
		}
		if (state != COS_OK)
			return state;
		_cosDeviceContext local;
		ret = this->contextWithTimeout(context, 1, kQueryTimeoutMs, local);
		if (ret != COS_OK)
			return ret;
		return this->finishEnrollment(handle, &local, record);
	}

	COSRet verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *) override
	{
		return startVerification(handle, context, nullptr);
	}

	COSRet verifyFP(void *handle, void *context, uint16_t id) override
	{
		return startVerification(handle, context, &id);
	}

	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *,
				_COSAPI_VerifyFPResult *results, size_t *count) override
	{
		COSRet ret = this->usable();
		if (ret != COS_OK)
			return ret;
		if (!count)
			return COS_ARGUMENTBAD;
		std::vector<unsigned char> slots;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			if (m_verifyState != COS_OK)
				return m_verifyState;
			for (uint16_t id : m_matchedIds)
				slots.push_back(static_cast<unsigned char>(id));
		}
		_cosDeviceContext local;
		ret = this->contextWithTimeout(context, 1, kQueryTimeoutMs, local);
		if (ret != COS_OK)
			return ret;
		return this->fillResults(handle, &local, slots.data(), slots.size(), results, count);
	}

	/* Writes the abort only: the key's answer arrives on a worker's
	 * pending read. */
	COSRet abortFP(void *handle, void *context) override
	{
		COSRet ret = this->usable();
		if (ret != COS_OK)
			return ret;
		_cosDeviceContext local;
		ret = this->contextWithTimeout(context, 1, kAbortTimeoutMs, local);
		if (ret != COS_OK)
			return ret;
		return this->link().writeOnly(handle, &local, command(kw::kSkfAbort, 0));
	}

private:
	struct kw {
		static constexpr uint8_t kSkfEnroll = cosapi::keywire::kSkfEnroll;
		static constexpr uint8_t kSkfVerify = cosapi::keywire::kSkfVerify;
		static constexpr uint8_t kSkfAbort = cosapi::keywire::kSkfAbort;
		static constexpr uint8_t kSkfState = cosapi::keywire::kSkfState;
	};
	static constexpr uint64_t kQueryTimeoutMs = 2000;
	static constexpr uint64_t kAbortTimeoutMs = 1000;

	static const _cosDeviceContext *ctxOf(void *context)
	{
		return static_cast<const _cosDeviceContext *>(context);
	}

	/* The variants' own commands run on the transport's current channel. */
	static KeyApdu command(uint8_t ins, uint8_t p1)
	{
		return KeyApdu::le(cosapi::keywire::kSkfCla, ins, p1, 0, 0).onChannel();
	}

	static void join(std::unique_ptr<std::thread> &thread)
	{
		if (thread && thread->joinable())
			thread->join();
		thread.reset();
	}

	template<class Body>
	COSRet start(std::unique_ptr<std::thread> &slot, Body body)
	{
		{
			std::lock_guard<std::mutex> lock(mutex_);
			++running_;
		}
		try {
			slot = std::make_unique<std::thread>([this, body] {
				body();
				std::lock_guard<std::mutex> lock(mutex_);
				--running_;
			});
		} catch (const std::system_error &) {
			workerNeverRan();
			return COS_HOST_MEMORY;
		} catch (const std::bad_alloc &) {
			workerNeverRan();
			return COS_HOST_MEMORY;
		}
		return COS_OK;
	}

	void workerNeverRan()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		--running_;
	}

	/* Sets the stop flag; true when a worker is still running. */
	bool requestStop()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		stopping_ = true;
		return running_ > 0;
	}

	bool stopRequested()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return stopping_;
	}

	COSRet startVerification(void *handle, void *context, const uint16_t *id)
	{
		COSRet ret = this->usable();
		if (ret != COS_OK)
			return ret;
		join(m_verifyThread);
		unsigned char bytes[2] = {};
		KeyApdu apdu = command(kw::kSkfVerify, 0);
		if (id) {
			bytes[0] = static_cast<unsigned char>(*id >> 8);
			bytes[1] = static_cast<unsigned char>(*id);
			apdu = KeyApdu::data(cosapi::keywire::kSkfCla, kw::kSkfVerify, 0, 0, bytes, 2)
				       .onChannel();
		}
		ret = this->link().transact(handle, ctxOf(context), apdu, nullptr);
		if (ret != COS_OK)
			return ret;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			m_verifyState = COS_DEV_WAITING;
			m_matchedIds.clear();
		}
		_cosDeviceContext caller{};
		BaseAPIEx::init_cosctx(ctxOf(context), &caller);
		return start(m_verifyThread, [this, handle, caller] { verify_thread(handle, caller); });
	}

	/* One state reply: asked for, or (UART) read as the key sends it. A
	 * broken UART reply makes the worker abort twice. */
	COSRet stateReply(void *handle, const _cosDeviceContext &workerCtx,
			  const _cosDeviceContext &caller, std::vector<unsigned char> &reply,
			  bool &brokenUart)
	{
		brokenUart = false;
		if (!keySendsStates_)
			return this->link().transact(handle, &workerCtx, command(kw::kSkfState, 0),
						     &reply);
		const COSRet ret = this->link().readOnly(handle, &workerCtx, true, &reply);
		std::printf("in command return 0x%x\n", ret);
		std::fflush(stdout);
		if (ret == COS_RECEIVE_DATA_INVALID) {
			brokenUart = true;
			_cosDeviceContext again = caller;
			abortFP(handle, &again);
			abortFP(handle, &again);
		}
		return ret;
	}

	void publish(COSRet state)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		m_enrollState = state;
		finalPending_.reset();
	}

	void endWith(COSRet failure)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!m_enrollState)
			m_enrollState = failure;
		else
			finalPending_ = failure;
	}

	void enroll_thread(void *handle, _cosDeviceContext caller)
	{
		if (this->usable() != COS_OK) {
			endWith(this->usable());
			return;
		}
		_cosDeviceContext workerCtx = caller;
		workerCtx.hasTimeout = 0;
		workerCtx.timeout = 0;
		for (;;) {
			if (stopRequested()) {
				endWith(COS_DEV_OP_CANCEL);
				return;
			}
			std::vector<unsigned char> reply;
			bool broken = false;
			const COSRet ret = stateReply(handle, workerCtx, caller, reply, broken);
			if (broken) {
				endWith(COS_DEV_OP_CANCEL);
				return;
			}
			if (ret != COS_OK) {
				endWith(ret);
				return;
			}
			if (reply.empty()) {
				endWith(COS_RECEIVE_DATA_INVALID);
				return;
			}
			const COSRet state = RecvParser_SKF::fpState2COSRet(reply[0]);
			publish(state);
			if (!this->keepWaiting(state))
				return;
		}
	}

	void verify_thread(void *handle, _cosDeviceContext caller)
	{
		if (this->usable() != COS_OK) {
			std::lock_guard<std::mutex> lock(mutex_);
			m_verifyState = COS_UNKOWN;
			return;
		}
		_cosDeviceContext workerCtx = caller;
		workerCtx.hasTimeout = 0;
		workerCtx.timeout = 0;
		std::vector<unsigned char> reply;
		bool broken = false;
		const COSRet ret = stopRequested()
					   ? COS_DEV_OP_CANCEL
					   : stateReply(handle, workerCtx, caller, reply, broken);
		if (broken || ret != COS_OK || reply.empty()) {
			std::lock_guard<std::mutex> lock(mutex_);
			m_verifyState = COS_UNKOWN;
			return;
		}
		const COSRet state = RecvParser_SKF::fpState2COSRet(reply[0]);
		if (state != COS_OK && state != COS_DEV_FP_VERIFY_OK_WITHOUT_AUTH) {
			std::lock_guard<std::mutex> lock(mutex_);
			m_verifyState = state;
			return;
		}
		std::vector<unsigned char> matched;
		const COSRet listed =
			stopRequested()
				? COS_DEV_OP_CANCEL
				: this->link().transact(
					  handle, &workerCtx,
					  command(kw::kSkfState, cosapi::keywire::kSkfMatchListP1),
					  &matched);
		std::lock_guard<std::mutex> lock(mutex_);
		if (listed == COS_OK)
			for (unsigned char slot : matched)
				m_matchedIds.push_back(slot);
		m_verifyState = state;
	}

	bool keySendsStates_;
	std::mutex mutex_;
	std::unique_ptr<std::thread> m_verifyThread;
	std::vector<uint16_t> m_matchedIds;
	COSRet m_verifyState = COS_DEV_WAITING;
	std::unique_ptr<std::thread> m_enrollThread;
	/* Present = fresh (not yet taken by a state query). */
	std::optional<COSRet> m_enrollState;
	std::optional<COSRet> finalPending_;
	/* Both guarded by mutex_. Once set, the flag stays: the object is
	 * about to go. */
	bool stopping_ = false;
	unsigned running_ = 0;
};

#endif
