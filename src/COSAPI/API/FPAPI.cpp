/*
 * Default bodies for the fingerprint interface, plus two host-side helpers over fingerprint
 * records. Device operations answer COS_NOT_SUPPORTED, stopWorkers does nothing, and
 * isFPRecordsEqual compares on the host through isFPRecordsIdentical. findDiff uses
 * isFPRecordsIdentical to find the records of one set that are missing from another, and copies
 * them out with COSAPI_CopyFPRecord.
 */
#include "COSAPI/API/FPAPI.h"

#include <cstring>

#include "COSAPI/COSAPI.h"

FPAPI::~FPAPI() = default;

// The body is empty: the base starts no workers, so there is nothing to stop or join.
void FPAPI::stopWorkers(void *, void *) {}

COSRet FPAPI::enrollFP(void *, void *, const _COSAPI_EnrollFPMessage *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::getEnrollFPState(void *, void *, const _COSAPI_GetFPStatusParam *,
			       _COSAPI_FPRecord *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::verifyFP(void *, void *, const _COSAPI_VerifyFPMessage *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::verifyFP(void *, void *, uint16_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::getVerifyFPState(void *, void *, const _COSAPI_GetFPStatusParam *,
			       _COSAPI_VerifyFPResult *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::abortFP(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::calibrateFP(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::getFPList(void *, void *, _COSAPI_FPRecord *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::getFPListBios(void *, void *, _COSAPI_FPRecord *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::deleteFP(void *, void *, const _COSAPI_FPRecord *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::getEnrollFPData(void *, void *, unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::getEnrollFPModule(void *, void *, unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::importFPData(void *, void *, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::importFPModule(void *, void *, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::enrollImage(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::getSensorImage(void *, void *, unsigned char, unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::writeFPName(void *, void *, const _COSAPI_FPRecord *, const char *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::readFPName(void *, void *, const _COSAPI_FPRecord *, char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::isFPRecordsEqual(void *, void *, const _COSAPI_FPRecord *a,
			       const _COSAPI_FPRecord *b)
{
	// handle and context are unused, and the result codes are exactly those of
	// isFPRecordsIdentical.
	return isFPRecordsIdentical(a, b);
}

COSRet FPAPI::getFPVerifyState(void *, void *, const _COSAPI_FPRecord *, unsigned char *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::setFPSensorParam(void *, void *, const _COSAPI_FPSensorParam *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::getFPSensorParam(void *, void *, _COSAPI_FPSensorParam *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::get_cert_sizes(void *, void *, uint64_t *, uint64_t *, uint64_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::connect_secure(void *, void *, const _COSAPI_SDCP_Handshake_Host *,
			     _COSAPI_SDCP_Handshake_Device **)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::reconnect_secure(void *, void *, const _COSAPI_SDCP_Reconnect_Host *,
			       _COSAPI_SDCP_Reconnect_Device **)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::enroll_begin(void *, void *, _COSAPI_DATA_BLOB **)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::enroll_commit(void *, void *, const _COSAPI_DATA_BLOB *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::enroll_discard(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::identify_confirm(void *, void *, const _COSAPI_DATA_BLOB *, _COSAPI_DATA_BLOB **,
			       _COSAPI_DATA_BLOB **)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::get_secure_fp_list(void *, void *, _COSAPI_SDCP_SecureFingerType,
				 _COSAPI_FPRecord *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::set_cert_protect(void *, void *, bool)
{
	return COS_NOT_SUPPORTED;
}

COSRet FPAPI::isFPRecordsIdentical(const _COSAPI_FPRecord *a, const _COSAPI_FPRecord *b)
{
	// Kinds are compared before the switch, so an index record against a data record gives
	// ARGUMENTBAD, not a mismatch.
	if (!a || !b || a->kind != b->kind)
		return COS_ARGUMENTBAD;
	switch (a->kind) {
	case COSAPI_FPDATA_INDEX:
		// Index records compare on the index alone; their other fields are ignored.
		return a->index == b->index ? COS_OK : COS_DEV_FP_COMMON_ERROR;
	case COSAPI_FPDATA_DATA:
		if (a->length != b->length)
			return COS_DEV_FP_COMMON_ERROR;
		// Two empty data records match without their pointers being read, so those pointers may be
		// null.
		if (a->length == 0)
			return COS_OK;
		/* A data record that claims bytes it does not hold is malformed. */
		if (!a->data || !b->data)
			return COS_ARGUMENTBAD;
		// The lengths are equal here, so one length bounds both buffers.
		return std::memcmp(a->data, b->data, a->length) == 0 ? COS_OK
								     : COS_DEV_FP_COMMON_ERROR;
	default:
		return COS_ARGUMENTBAD;
	}
}

COSRet FPAPI::findDiff(const _COSAPI_FPRecord *a, size_t aCount, const _COSAPI_FPRecord *b,
		       size_t bCount, _COSAPI_FPRecord *out, size_t *outCount)
{
	// a must be non-null even when aCount is 0; b may be null only when bCount is 0.
	if (!outCount || !a || (!b && bCount > 0))
		return COS_ARGUMENTBAD;
	// An empty a gives an empty difference without reading the capacity.
	if (aCount == 0) {
		*outCount = 0;
		return COS_OK;
	}

	// The capacity is read once up front, because *outCount is overwritten with the total at the
	// end.
	const size_t capacity = *outCount;
	size_t found = 0;
	bool overflow = false;
	for (size_t i = 0; i < aCount; ++i) {
		bool inB = false;
		// The inner loop stops at the first identical record. Any non-OK result, including
		// ARGUMENTBAD for mixed kinds, counts as not found, so such a record lands in the
		// difference.
		for (size_t j = 0; j < bCount && !inB; ++j)
			inB = isFPRecordsIdentical(&a[i], &b[j]) == COS_OK;
		if (inB)
			continue;
		if (out) {
			if (found < capacity) {
				// A copy failure returns at once, leaving *outCount at the capacity and the
				// earlier copies in out.
				COSRet ret = COSAPI_CopyFPRecord(&out[found], &a[i]);
				if (ret != COS_OK)
					return ret;
			} else {
				overflow = true;
			}
		}
		// found counts every differing record, copied or not, so the total is reported even past
		// capacity. With capacity 2 and 3 differing records, two are copied, *outCount becomes 3
		// and the result is BUFFER_TOO_SMALL.
		++found;
	}
	*outCount = found;
	// With a null out, overflow is never set, so a pure count returns OK.
	return overflow ? COS_BUFFER_TOO_SMALL : COS_OK;
}
