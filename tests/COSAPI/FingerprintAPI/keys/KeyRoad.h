/* Driving a fingerprint key through the COSAPI_* functions as the driver
 * does: start, then poll the state until it is final. */
#ifndef TESTS_COSAPI_FINGERPRINTAPI_KEYS_KEYROAD_H
#define TESTS_COSAPI_FINGERPRINTAPI_KEYS_KEYROAD_H

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"

namespace keyroad {

constexpr size_t kMaxPolls = 64;

inline _COSAPI_ENUM_ELEMENT element(_COSAPI_COSTYPE costype, const std::string &path)
{
	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = costype;
	std::snprintf(e.path, sizeof(e.path), "%s", path.c_str());
	return e;
}

inline bool stillRunning(COSRet ret)
{
	return ret == COS_DEV_WAITING || ret == COS_DEV_FP_GOOD_FINGER ||
	       ret == COS_DEV_FP_NO_FINGER || ret == COS_DEV_FP_BAD_IMAGE ||
	       ret == COS_DEV_FP_NOT_FULL_FINGER || ret == COS_DEV_FP_REDUNDANT ||
	       ret == COS_DEV_FP_WAIT_FINGEROFF;
}

/* Enrols; the final code, and the new finger in record. The polls seen are
 * appended to states. */
inline COSRet enroll(_COSAPIContext *connection, _COSAPI_FPRecord &record,
		     std::vector<COSRet> *states = nullptr)
{
	_COSAPI_EnrollFPMessage message;
	COSAPI_InitEnrollFPMessage(&message);
	COSRet ret = COSAPI_EnrollFP(connection, nullptr, &message);
	COSAPI_FreeEnrollFPMessage(&message);
	if (ret != COS_OK)
		return ret;
	for (size_t i = 0; i < kMaxPolls; ++i) {
		ret = COSAPI_GetEnrollFPState(connection, nullptr, &record);
		if (states)
			states->push_back(ret);
		if (!stillRunning(ret))
			return ret;
	}
	return ret;
}

/* Verifies against every finger; the final code and the matched results. */
inline COSRet verify(_COSAPIContext *connection, std::vector<_COSAPI_VerifyFPResult> &results,
		     size_t &count)
{
	_COSAPI_VerifyFPMessage message;
	COSAPI_InitVerifyFPMessage(&message);
	COSRet ret = COSAPI_VerifyFP(connection, nullptr, &message);
	COSAPI_FreeVerifyFPMessage(&message);
	if (ret != COS_OK)
		return ret;
	for (size_t i = 0; i < kMaxPolls; ++i) {
		count = results.size();
		ret = COSAPI_GetVerifyFPState(connection, nullptr, results.data(), &count);
		if (!stillRunning(ret))
			return ret;
	}
	return ret;
}

/* Results with empty records, freed at the end of the scope. */
class Results
{
public:
	explicit Results(size_t n) : results_(n)
	{
		for (auto &r : results_)
			COSAPI_InitVerifyFPResult(&r);
	}
	~Results()
	{
		for (auto &r : results_)
			COSAPI_FreeVerifyFPResult(&r);
	}
	std::vector<_COSAPI_VerifyFPResult> &get() { return results_; }

private:
	std::vector<_COSAPI_VerifyFPResult> results_;
};

/* A record freed at the end of the scope. */
class Record
{
public:
	Record() { COSAPI_InitFPRecord(&record_); }
	~Record() { COSAPI_FreeFPRecord(&record_); }
	_COSAPI_FPRecord &get() { return record_; }

private:
	_COSAPI_FPRecord record_;
};

inline std::vector<unsigned char> bytesOf(const _COSAPI_FPRecord &record)
{
	if (record.kind != COSAPI_FPDATA_DATA || !record.data)
		return {};
	return std::vector<unsigned char>(record.data, record.data + record.length);
}

} /* namespace keyroad */

#endif
