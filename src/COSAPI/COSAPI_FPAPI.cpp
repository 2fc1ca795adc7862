/* Forwarders to the connection's fingerprint API. */
#include "COSAPI/COSAPI.h"
#include "COSAPI/COSAPI_Forward.h"

using cosapi::forwardTo;

extern "C" {

// The enrol message is passed by pointer, unchanged, to enrollFP.
COSRet COSAPI_EnrollFP(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_EnrollFPMessage *message)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.enrollFP(handle, cosContext, message);
	});
}

// Both state queries call getEnrollFPState. This Ex form passes the caller's param, and
// COSAPI_GetEnrollFPState passes nullptr instead.
COSRet COSAPI_GetEnrollFPStateEx(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_GetFPStatusParam *param, _COSAPI_FPRecord *record)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.getEnrollFPState(handle, cosContext, param, record);
	});
}

COSRet COSAPI_GetEnrollFPState(_COSAPIContext *context, _cosDeviceContext *cosContext,
			_COSAPI_FPRecord *record)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// A null param is what separates this plain form from COSAPI_GetEnrollFPStateEx, which
		// calls the same method.
		return api.getEnrollFPState(handle, cosContext, nullptr, record);
	});
}

COSRet COSAPI_VerifyFP(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_VerifyFPMessage *message)
{
	// verifyFP receives the verify message as given.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.verifyFP(handle, cosContext, message);
	});
}

COSRet COSAPI_GetVerifyFPStateEx(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_GetFPStatusParam *param, _COSAPI_VerifyFPResult *results,
			size_t *count)
{
	// results and count are forwarded together, so getVerifyFPState can fill results and report
	// how many through count.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.getVerifyFPState(handle, cosContext, param, results, count);
	});
}

COSRet COSAPI_GetVerifyFPState(_COSAPIContext *context, _cosDeviceContext *cosContext,
			_COSAPI_VerifyFPResult *results, size_t *count)
{
	// As with the enrol state, the plain form passes a null param to the same getVerifyFPState.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.getVerifyFPState(handle, cosContext, nullptr, results, count);
	});
}

COSRet COSAPI_AbortFP(_COSAPIContext *context, _cosDeviceContext *cosContext)
{
	// abortFP takes only the handle and cosContext.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.abortFP(handle, cosContext);
	});
}

COSRet COSAPI_CalibrateFP(_COSAPIContext *context, _cosDeviceContext *cosContext)
{
	// calibrateFP takes no arguments beyond the handle and cosContext.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.calibrateFP(handle, cosContext);
	});
}

COSRet COSAPI_GetFPList(_COSAPIContext *context, _cosDeviceContext *cosContext,
			_COSAPI_FPRecord *records, size_t *count)
{
	// COSAPI_GetFPList and COSAPI_GetFPList_BIOS take identical arguments but reach different
	// FPAPI methods: getFPList and getFPListBios.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.getFPList(handle, cosContext, records, count);
	});
}

COSRet COSAPI_GetFPList_BIOS(_COSAPIContext *context, _cosDeviceContext *cosContext,
			_COSAPI_FPRecord *records, size_t *count)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.getFPListBios(handle, cosContext, records, count);
	});
}

COSRet COSAPI_DeleteFP(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_FPRecord *records, size_t count)
{
	// Here count is an input passed by value: the number of records to delete.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.deleteFP(handle, cosContext, records, count);
	});
}

COSRet COSAPI_GetEnrollFPData(_COSAPIContext *context, _cosDeviceContext *cosContext,
			unsigned char *data, size_t *length)
{
	// The enrol data and enrol module getters share a signature but map to separate methods.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.getEnrollFPData(handle, cosContext, data, length);
	});
}

COSRet COSAPI_GetEnrollFPModule(_COSAPIContext *context, _cosDeviceContext *cosContext,
			unsigned char *data, size_t *length)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.getEnrollFPModule(handle, cosContext, data, length);
	});
}

COSRet COSAPI_ImportFPData(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const unsigned char *data, size_t length)
{
	// importFPData and importFPModule, below, are the counterparts of the two getters above,
	// taking a byte buffer and its length.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.importFPData(handle, cosContext, data, length);
	});
}

COSRet COSAPI_ImportFPModule(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const unsigned char *data, size_t length)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.importFPModule(handle, cosContext, data, length);
	});
}

COSRet COSAPI_EnrollImage(_COSAPIContext *context, _cosDeviceContext *cosContext)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// enrollImage carries no data of its own.
		return api.enrollImage(handle, cosContext);
	});
}

COSRet COSAPI_GetSensorImage(_COSAPIContext *context, _cosDeviceContext *cosContext, uint8_t mode,
			unsigned char *image, size_t *length)
{
	// mode is forwarded uninterpreted, together with the image buffer and its length pointer.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.getSensorImage(handle, cosContext, mode, image, length);
	});
}

COSRet COSAPI_WriteFPName(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_FPRecord *record, const char *name)
{
	// The name is passed as a C string, with no length argument.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.writeFPName(handle, cosContext, record, name);
	});
}

COSRet COSAPI_ReadFPName(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_FPRecord *record, char *name, size_t *length)
{
	// readFPName receives the output buffer and the length pointer together.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.readFPName(handle, cosContext, record, name, length);
	});
}

COSRet COSAPI_IsFPRecordsEqual(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_FPRecord *a, const _COSAPI_FPRecord *b)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// Both records are handed to isFPRecordsEqual, and its return code is the only result.
		return api.isFPRecordsEqual(handle, cosContext, a, b);
	});
}

COSRet COSAPI_GetFPVerifyState(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_FPRecord *record, uint8_t *state)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// The state byte for one record is written through state.
		return api.getFPVerifyState(handle, cosContext, record, state);
	});
}

COSRet COSAPI_SetFPSensorParam(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_FPSensorParam *param)
{
	// The set and get calls for sensor parameters share the _COSAPI_FPSensorParam type.
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.setFPSensorParam(handle, cosContext, param);
	});
}

COSRet COSAPI_GetFPSensorParam(_COSAPIContext *context, _cosDeviceContext *cosContext,
			_COSAPI_FPSensorParam *param)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.getFPSensorParam(handle, cosContext, param);
	});
}

COSRet COSAPI_SDCP_GetCertSizes(_COSAPIContext *context, _cosDeviceContext *cosContext,
			uint64_t *size1, uint64_t *size2, uint64_t *size3)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// Three independent size outputs go to get_cert_sizes.
		return api.get_cert_sizes(handle, cosContext, size1, size2, size3);
	});
}

COSRet COSAPI_SDCP_ConnectSecure(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_SDCP_Handshake_Host *host,
			_COSAPI_SDCP_Handshake_Device **device)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// device is a pointer to a pointer, so connect_secure can store a result object there.
		return api.connect_secure(handle, cosContext, host, device);
	});
}

COSRet COSAPI_SDCP_ReonnectSecure(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_SDCP_Reconnect_Host *host,
			_COSAPI_SDCP_Reconnect_Device **device)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// The exported name is spelled ReonnectSecure, and it forwards to reconnect_secure.
		return api.reconnect_secure(handle, cosContext, host, device);
	});
}

COSRet COSAPI_SDCP_EnrollBegin(_COSAPIContext *context, _cosDeviceContext *cosContext,
			_COSAPI_DATA_BLOB **nonce)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// nonce is a pointer to a pointer that enroll_begin fills.
		return api.enroll_begin(handle, cosContext, nonce);
	});
}

COSRet COSAPI_SDCP_EnrollCommit(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_DATA_BLOB *id)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// enroll_commit takes the id blob. enroll_discard, below, takes no data.
		return api.enroll_commit(handle, cosContext, id);
	});
}

COSRet COSAPI_SDCP_EnrollDiscard(_COSAPIContext *context, _cosDeviceContext *cosContext)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		return api.enroll_discard(handle, cosContext);
	});
}

COSRet COSAPI_SDCP_IdentifyConfirm(_COSAPIContext *context, _cosDeviceContext *cosContext,
			const _COSAPI_DATA_BLOB *nonce, _COSAPI_DATA_BLOB **first,
			_COSAPI_DATA_BLOB **second)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// One input nonce and two output blob pointers go to identify_confirm.
		return api.identify_confirm(handle, cosContext, nonce, first, second);
	});
}

COSRet COSAPI_SDCP_GetSecureFPList(_COSAPIContext *context, _cosDeviceContext *cosContext,
			_COSAPI_SDCP_SecureFingerType type, _COSAPI_FPRecord *records,
			size_t *count)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// type decides which secure list get_secure_fp_list returns into records and count.
		return api.get_secure_fp_list(handle, cosContext, type, records, count);
	});
}

COSRet COSAPI_SDCP_SetCertProtect(_COSAPIContext *context, _cosDeviceContext *cosContext,
			int protect)
{
	return forwardTo(context, &COSInstance::fpAPI, [&](FPAPI &api, void *handle) {
		// The C int becomes a bool, so any nonzero value, for example 2, is passed as true.
		return api.set_cert_protect(handle, cosContext, protect != 0);
	});
}

} /* extern "C" */
