/* Driving a match-on-chip module through the COSAPI_* functions the way a
 * caller does: messages, the start-then-poll loops, the finger list. */
#ifndef TESTS_COSAPI_FINGERPRINTAPI_MOCDRIVING_H
#define TESTS_COSAPI_FINGERPRINTAPI_MOCDRIVING_H

#include <cstring>
#include <vector>

#include "COSAPI/COSAPI.h"

namespace moctest {

constexpr COSRet kOK = 0;

/* The codes after which a caller polls again. */
inline bool pollAgain(COSRet code)
{
	return code == COS_DEV_WAITING || code == COS_DEV_FP_NO_FINGER ||
	       code == COS_DEV_FP_BAD_IMAGE || code == COS_DEV_FP_GOOD_FINGER ||
	       code == COS_DEV_FP_REDUNDANT || code == COS_DEV_FP_NOT_FULL_FINGER;
}

/* Bounded so that a module stuck in "waiting" fails the test instead of
 * hanging it. */
constexpr int kMaxPolls = 64;

inline _COSAPI_EnrollFPMessage enrolMessage(uint64_t slot, uint64_t touches)
{
	_COSAPI_EnrollFPMessage m;
	std::memset(&m, 0, sizeof(m));
	m.target.kind = COSAPI_FPDATA_INDEX;
	m.target.index = slot;
	m.count = touches;
	return m;
}

inline _COSAPI_VerifyFPMessage verifyMessage(uint64_t slot)
{
	_COSAPI_VerifyFPMessage m;
	std::memset(&m, 0, sizeof(m));
	m.kind = COSAPI_VERIFY_ONE;
	m.record.kind = COSAPI_FPDATA_INDEX;
	m.record.index = slot;
	return m;
}

/* records must outlive the message. */
inline _COSAPI_VerifyFPMessage identifyMessage(std::vector<_COSAPI_FPRecord> &records)
{
	_COSAPI_VerifyFPMessage m;
	std::memset(&m, 0, sizeof(m));
	m.kind = COSAPI_VERIFY_LIST;
	m.list.records = records.empty() ? nullptr : records.data();
	m.list.count = records.size();
	return m;
}

inline std::vector<_COSAPI_FPRecord> indexRecords(const std::vector<uint64_t> &slots)
{
	std::vector<_COSAPI_FPRecord> out(slots.size());
	for (size_t i = 0; i < slots.size(); ++i) {
		std::memset(&out[i], 0, sizeof(out[i]));
		out[i].kind = COSAPI_FPDATA_INDEX;
		out[i].index = slots[i];
	}
	return out;
}

/* Every enrol-state answer until a final one, in order. */
inline std::vector<COSRet> pollEnrol(_COSAPIContext *connection, _COSAPI_FPRecord &record,
				     _cosDeviceContext *context = nullptr)
{
	std::vector<COSRet> codes;
	for (int i = 0; i < kMaxPolls; ++i) {
		std::memset(&record, 0, sizeof(record));
		const COSRet code = COSAPI_GetEnrollFPState(connection, context, &record);
		codes.push_back(code);
		if (!pollAgain(code))
			break;
	}
	return codes;
}

inline std::vector<COSRet> pollVerify(_COSAPIContext *connection, _COSAPI_VerifyFPResult &result,
				      size_t &count, _cosDeviceContext *context = nullptr)
{
	std::vector<COSRet> codes;
	for (int i = 0; i < kMaxPolls; ++i) {
		std::memset(&result, 0, sizeof(result));
		count = 0;
		const COSRet code = COSAPI_GetVerifyFPState(connection, context, &result, &count);
		codes.push_back(code);
		if (!pollAgain(code))
			break;
	}
	return codes;
}

/* The slots the module lists, or an empty list with ok false. */
inline std::vector<uint64_t> listSlots(_COSAPIContext *connection, bool &ok,
				       _cosDeviceContext *context = nullptr)
{
	std::vector<_COSAPI_FPRecord> records(256);
	size_t count = records.size();
	ok = COSAPI_GetFPList(connection, context, records.data(), &count) == kOK;
	std::vector<uint64_t> slots;
	for (size_t i = 0; ok && i < count; ++i)
		slots.push_back(records[i].index);
	return slots;
}

} /* namespace moctest */

#endif
