/*
 * Implements the SKF key fingerprint calls as APDUs on the link this class owns. Each public call
 * first checks usable() and then sends its command. Enrolment and verification are started, then
 * polled with the state command. Once the state reports success, KeyEnrolment compares the finger
 * list against the one read at the start. For verification, a second state query returns the
 * matched slots. Data records get the key's user id, fetched once per record.
 */
#include "COSAPI/FingerprintAPI/Key/SKFKeyFPBody.h"

#include <cstring>
#include <new>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/KeyApdu/KeyWire.h"

using namespace cosapi::keywire;
using Bytes = KeyApduLink::Bytes;

namespace {

const _cosDeviceContext *ctxOf(void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

// kAbortTimeoutMs bounds the abort exchange. kRetryPauseMs is the sleep after a failed state query
// when pausing is asked for.
constexpr uint64_t kAbortTimeoutMs = 1000;
constexpr int kRetryPauseMs = 100;

} /* namespace */

SKFKeyFPBody::SKFKeyFPBody(bool hasTransport, std::unique_ptr<KeyApduLink> link,
			   const Profile &profile)
	: hasTransport_(hasTransport), m_usableMarker(new (std::nothrow) unsigned char(0)),
	  link_(std::move(link)), profile_(profile)
{
}

SKFKeyFPBody::~SKFKeyFPBody() = default;

COSRet SKFKeyFPBody::usable() const
{
	// Transport checks come first, so a missing link is reported before a failed allocation.
	if (!hasTransport_ || !link_ || !link_->hasTransport())
		return COS_BASEAPI_INVALID;
	if (!m_usableMarker || !m_enrolment.valid())
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

// True only for the states in which the key is still working on the finger. Success and every
// other state give false.
bool SKFKeyFPBody::keepWaiting(COSRet state)
{
	switch (state) {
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

// Copies the caller's context through init_cosctx and overrides only the time-out fields, so the
// caller's own context is left as it was.
COSRet SKFKeyFPBody::contextWithTimeout(void *context, uint8_t flag, uint64_t ms,
					_cosDeviceContext &copy)
{
	COSRet ret = BaseAPIEx::init_cosctx(ctxOf(context), &copy);
	if (ret != COS_OK)
		return ret;
	copy.hasTimeout = flag;
	copy.timeout = ms;
	return COS_OK;
}

COSRet SKFKeyFPBody::getUserID(void *handle, void *context, uint64_t, unsigned char *out)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	if (!out)
		return COS_ARGUMENTBAD;
	Bytes reply;
	ret = link_->transact(handle, ctxOf(context), KeyApdu::le(kSkfCla, kSkfUserId, 0, 0, 0),
			      &reply);
	if (ret != COS_OK)
		return ret;
	// Only exactly kUserIdLength bytes are accepted. A short reply is invalid data and a longer
	// one is BUFFER_TOO_SMALL; out is left untouched in both cases.
	if (reply.size() < kUserIdLength)
		return COS_RECEIVE_DATA_INVALID;
	if (reply.size() > kUserIdLength)
		return COS_BUFFER_TOO_SMALL;
	std::memcpy(out, reply.data(), kUserIdLength);
	return COS_OK;
}

COSRet SKFKeyFPBody::enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// sendStart runs inside start before start returns, so capturing handle and context by
	// reference is enough.
	return m_enrolment.start(*this, handle, context, [&] {
		return link_->transact(handle, ctxOf(context),
				       KeyApdu::le(kSkfCla, kSkfEnroll, 0, 0, 0), nullptr);
	});
}

// Sends the state command up to attempts times and stops at the first success. It returns the last
// failure, or UNKOWN when attempts is 0. With pause it sleeps 100 ms after each failure, the last
// one included.
COSRet SKFKeyFPBody::stateQuery(void *handle, void *context, unsigned attempts, bool pause,
				Bytes &reply)
{
	COSRet ret = COS_UNKOWN;
	for (unsigned i = 0; i < attempts; ++i) {
		ret = link_->transact(handle, ctxOf(context),
				      KeyApdu::le(kSkfCla, kSkfState, 0, 0, 0), &reply);
		if (ret == COS_OK)
			return ret;
		if (pause)
			CommUtil_Sleep(kRetryPauseMs);
	}
	return ret;
}

COSRet SKFKeyFPBody::finishEnrollment(void *handle, const _cosDeviceContext *context,
				      _COSAPI_FPRecord *record)
{
	// The context is only passed on; the cast fits the void pointer parameter of newFinger.
	void *ctx = const_cast<_cosDeviceContext *>(context);
	_COSAPI_FPRecord work;
	COSAPI_InitFPRecord(&work);
	COSRet ret = m_enrolment.newFinger(*this, handle, ctx, &work);
	if (ret == COS_OK && record) {
		// The caller chooses the record kind by presetting it: a data record gets the user id
		// instead of the finger's slot.
		if (record->kind == COSAPI_FPDATA_DATA) {
			unsigned char id[kUserIdLength];
			ret = getUserID(handle, ctx, work.kind == COSAPI_FPDATA_INDEX ? work.index : 0,
					id);
			if (ret == COS_OK)
				ret = COSAPI_InitFPRecord_Data(record, id, kUserIdLength);
		} else {
			/* No new finger: the empty work record is refused. */
			ret = COSAPI_CopyFPRecord(record, &work);
		}
	}
	// work is freed on every path, after any copy out of it.
	COSAPI_FreeFPRecord(&work);
	return ret;
}

COSRet SKFKeyFPBody::getEnrollFPState(void *handle, void *context,
				      const _COSAPI_GetFPStatusParam *, _COSAPI_FPRecord *record)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	Bytes reply;
	// One attempt, or two without a pause under retryStateQueries.
	ret = stateQuery(handle, context, profile_.retryStateQueries ? 2 : 1, false, reply);
	if (ret != COS_OK)
		return ret;
	if (reply.empty())
		return COS_RECEIVE_DATA_INVALID;
	// Only the first reply byte carries the state. An in-progress or failure state is returned as
	// it is, and only success goes on to read the new finger.
	const COSRet state = RecvParser_SKF::fpState2COSRet(reply[0]);
	if (state != COS_OK)
		return state;
	return finishEnrollment(handle, ctxOf(context), record);
}

COSRet SKFKeyFPBody::verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// Starts verification against all fingers; the outcome is read through getVerifyFPState.
	return link_->transact(handle, ctxOf(context), KeyApdu::le(kSkfCla, kSkfVerify, 0, 0, 0),
			       nullptr);
}

COSRet SKFKeyFPBody::verifyFP(void *handle, void *context, uint16_t id)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// The id goes big-endian: 0x0102 is sent as bytes 01 02.
	const unsigned char bytes[2] = { static_cast<unsigned char>(id >> 8),
					 static_cast<unsigned char>(id) };
	return link_->transact(handle, ctxOf(context),
			       KeyApdu::data(kSkfCla, kSkfVerify, 0, 0, bytes, sizeof(bytes)),
			       nullptr);
}

COSRet SKFKeyFPBody::fillResults(void *handle, void *context, const unsigned char *slots,
				 size_t n, _COSAPI_VerifyFPResult *results, size_t *count)
{
	// Null results only reports the number of matches. A count that is too small gets
	// BUFFER_TOO_SMALL with the needed n, and nothing is written.
	if (!results) {
		*count = n;
		return COS_OK;
	}
	if (*count < n) {
		*count = n;
		return COS_BUFFER_TOO_SMALL;
	}
	for (size_t i = 0; i < n; ++i) {
		_COSAPI_FPRecord &record = results[i].record;
		COSRet ret;
		// Each result keeps the kind the caller preset: data records get the user id, all others
		// the slot index.
		if (record.kind == COSAPI_FPDATA_DATA) {
			unsigned char id[kUserIdLength];
			ret = getUserID(handle, context, slots[i], id);
			if (ret == COS_OK)
				ret = COSAPI_InitFPRecord_Data(&record, id, kUserIdLength);
		} else {
			ret = COSAPI_InitFPRecord_Index(&record, slots[i]);
		}
		if (ret != COS_OK)
			return ret;
	}
	*count = n;
	return COS_OK;
}

COSRet SKFKeyFPBody::getVerifyFPState(void *handle, void *context,
				      const _COSAPI_GetFPStatusParam *,
				      _COSAPI_VerifyFPResult *results, size_t *count)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	Bytes reply;
	const bool retry = profile_.retryStateQueries;
	// Under retryStateQueries: two tries with a 100 ms pause after each failure.
	ret = stateQuery(handle, context, retry ? 2 : 1, retry, reply);
	if (ret != COS_OK)
		return ret;
	if (reply.empty())
		return COS_RECEIVE_DATA_INVALID;
	const COSRet state = RecvParser_SKF::fpState2COSRet(reply[0]);
	// VERIFY_OK_WITHOUT_AUTH also goes on to list matches, and on success that state, not OK, is
	// what the call returns.
	if (state != COS_OK && state != COS_DEV_FP_VERIFY_OK_WITHOUT_AUTH)
		return state;
	Bytes matched;
	// The state command with the match-list P1 returns one byte per matched slot.
	ret = link_->transact(handle, ctxOf(context),
			      KeyApdu::le(kSkfCla, kSkfState, kSkfMatchListP1, 0, 0), &matched);
	if (ret != COS_OK)
		return ret;
	ret = fillResults(handle, context, matched.data(), matched.size(), results, count);
	// A fill error is returned in place of the state.
	return ret != COS_OK ? ret : state;
}

COSRet SKFKeyFPBody::abortFP(void *handle, void *context)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	_cosDeviceContext local;
	// A local copy carries the abort time-out, so the caller's context keeps its own settings.
	ret = contextWithTimeout(context, 1, kAbortTimeoutMs, local);
	if (ret != COS_OK)
		return ret;
	return link_->transact(handle, &local, KeyApdu::le(kSkfCla, kSkfAbort, 0, 0, 0), nullptr);
}

COSRet SKFKeyFPBody::calibrateFP(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet SKFKeyFPBody::getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
			       size_t *count)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	Bytes reply;
	ret = link_->transact(handle, ctxOf(context),
			      KeyApdu::le(kSkfCla, kSkfList, kSkfListP1, 0, 0), &reply);
	if (ret != COS_OK)
		return ret;
	// Each reply byte names one slot, so an empty reply yields a count of 0.
	return KeyFingerList::handOutSlots(
		reply, records, count, [&](_COSAPI_FPRecord &record, unsigned char slot) {
			// Records are index records unless the profile asks for user ids and the caller preset
			// a data record. In that case each slot costs one getUserID exchange.
			if (!profile_.listFillsUserId || record.kind != COSAPI_FPDATA_DATA)
				return COSAPI_InitFPRecord_Index(&record, slot);
			unsigned char id[kUserIdLength];
			COSRet filled = getUserID(handle, context, slot, id);
			if (filled != COS_OK)
				return filled;
			return COSAPI_InitFPRecord_Data(&record, id, kUserIdLength);
		});
}

COSRet SKFKeyFPBody::deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
			      size_t count)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// Null records sends the delete with P1 0, which removes every finger.
	if (!records)
		return link_->transact(handle, ctxOf(context),
				       KeyApdu::le(kSkfCla, kSkfDelete, 0, 0, 0), nullptr);
	if (count != 1)
		return COS_NOT_SUPPORTED;
	/* P1 = slot + 1; slot 255 would wrap to 0, "all fingers". */
	if (records[0].kind != COSAPI_FPDATA_INDEX || records[0].index > kMaxDeleteSlot)
		return COS_ARGUMENTBAD;
	// Example: slot 0 is sent as P1 1, and slot 254 as P1 255.
	const uint8_t p1 = static_cast<uint8_t>(records[0].index + 1);
	return link_->transact(handle, ctxOf(context),
			       KeyApdu::data(kSkfCla, kSkfDelete, p1, 0, nullptr, 0), nullptr);
}
