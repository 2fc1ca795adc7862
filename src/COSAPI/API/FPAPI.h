/* Fingerprint interface: enrol, verify, finger lists, templates and the
 * secure connection. Every operation takes the connection's DevHandle and
 * the caller's _cosDeviceContext (may be null) as opaque pointers first. */
#ifndef COSAPI_API_FPAPI_H
#define COSAPI_API_FPAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

class FPAPI
{
public:
	FPAPI() = default;
	virtual ~FPAPI();

	FPAPI(const FPAPI &) = delete;
	FPAPI &operator=(const FPAPI &) = delete;

	virtual COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *message);
	virtual COSRet getEnrollFPState(void *handle, void *context,
					const _COSAPI_GetFPStatusParam *param,
					_COSAPI_FPRecord *record);
	virtual COSRet verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *message);
	virtual COSRet verifyFP(void *handle, void *context, uint16_t index);
	virtual COSRet getVerifyFPState(void *handle, void *context,
					const _COSAPI_GetFPStatusParam *param,
					_COSAPI_VerifyFPResult *results, size_t *count);
	virtual COSRet abortFP(void *handle, void *context);
	/* Disconnect, while the handle is still open: background workers are
	 * told to stop, woken and joined, so none outlives the handle or the
	 * adapter. Nothing to do where no worker runs. */
	virtual void stopWorkers(void *handle, void *context);
	virtual COSRet calibrateFP(void *handle, void *context);
	virtual COSRet getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
				 size_t *count);
	virtual COSRet getFPListBios(void *handle, void *context, _COSAPI_FPRecord *records,
				     size_t *count);
	virtual COSRet deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
				size_t count);
	virtual COSRet getEnrollFPData(void *handle, void *context, unsigned char *data,
				       size_t *length);
	virtual COSRet getEnrollFPModule(void *handle, void *context, unsigned char *data,
					 size_t *length);
	virtual COSRet importFPData(void *handle, void *context, const unsigned char *data,
				    size_t length);
	virtual COSRet importFPModule(void *handle, void *context, const unsigned char *data,
				      size_t length);
	virtual COSRet enrollImage(void *handle, void *context);
	virtual COSRet getSensorImage(void *handle, void *context, unsigned char mode,
				      unsigned char *image, size_t *length);
	virtual COSRet writeFPName(void *handle, void *context, const _COSAPI_FPRecord *record,
				   const char *name);
	virtual COSRet readFPName(void *handle, void *context, const _COSAPI_FPRecord *record,
				  char *name, size_t *length);
	/* The base compares on the host, as isFPRecordsIdentical. */
	virtual COSRet isFPRecordsEqual(void *handle, void *context, const _COSAPI_FPRecord *a,
					const _COSAPI_FPRecord *b);
	virtual COSRet getFPVerifyState(void *handle, void *context,
					const _COSAPI_FPRecord *record, unsigned char *state);
	virtual COSRet setFPSensorParam(void *handle, void *context,
					const _COSAPI_FPSensorParam *param);
	virtual COSRet getFPSensorParam(void *handle, void *context, _COSAPI_FPSensorParam *param);
	virtual COSRet get_cert_sizes(void *handle, void *context, uint64_t *size1,
				      uint64_t *size2, uint64_t *size3);
	virtual COSRet connect_secure(void *handle, void *context,
				      const _COSAPI_SDCP_Handshake_Host *host,
				      _COSAPI_SDCP_Handshake_Device **device);
	virtual COSRet reconnect_secure(void *handle, void *context,
					const _COSAPI_SDCP_Reconnect_Host *host,
					_COSAPI_SDCP_Reconnect_Device **device);
	virtual COSRet enroll_begin(void *handle, void *context, _COSAPI_DATA_BLOB **nonce);
	virtual COSRet enroll_commit(void *handle, void *context, const _COSAPI_DATA_BLOB *id);
	virtual COSRet enroll_discard(void *handle, void *context);
	virtual COSRet identify_confirm(void *handle, void *context, const _COSAPI_DATA_BLOB *nonce,
					_COSAPI_DATA_BLOB **first, _COSAPI_DATA_BLOB **second);
	virtual COSRet get_secure_fp_list(void *handle, void *context,
					  _COSAPI_SDCP_SecureFingerType type,
					  _COSAPI_FPRecord *records, size_t *count);
	virtual COSRet set_cert_protect(void *handle, void *context, bool protect);

	/* OK when both are index records with the same index or data records
	 * with the same bytes; DEV_FP_COMMON_ERROR when they differ;
	 * ARGUMENTBAD for a null record, mixed kinds or another kind. */
	static COSRet isFPRecordsIdentical(const _COSAPI_FPRecord *a, const _COSAPI_FPRecord *b);
	/* The records of a that have no identical record in b, in the order of
	 * a, copied into out while it has room. outCount holds the capacity on
	 * entry and the full number of such records on return (BUFFER_TOO_SMALL
	 * when they did not all fit); a null out only counts. */
	static COSRet findDiff(const _COSAPI_FPRecord *a, size_t aCount, const _COSAPI_FPRecord *b,
			       size_t bCount, _COSAPI_FPRecord *out, size_t *outCount);
};

#endif
