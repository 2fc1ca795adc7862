/* The device library's flat interface: records, enumeration, connection
 * and the forwarders to the connection's API objects. Every function
 * returns a COSRet unless stated otherwise; none lets an exception out. */
#ifndef COSAPI_COSAPI_H
#define COSAPI_COSAPI_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "COSAPI/COSAPIType.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Library configuration word: 0 at load, set by COSAPI_SetLibraryConfigure. */
extern int32_t g_COSAPI_LibConfigure;

/* Fingerprint records. A record must be initialised (COSAPI_InitFPRecord or
 * COSAPI_NewFPRecord) before any call takes it, and so must every record of
 * an output array a call fills: the other Init functions, the copy, the free
 * and the calls that fill records release the bytes a record of kind data
 * points at, so a record left uninitialised has a stray pointer freed. */
COSRet COSAPI_InitFPRecord(_COSAPI_FPRecord *record);
/* Makes the record kind 1 (COSAPI_FPDATA_INDEX), so the union holds a device slot number and the
   length field, which counts bytes only for kind 2, has no meaning. */
COSRet COSAPI_InitFPRecord_Index(_COSAPI_FPRecord *record, uint64_t index);
/* Makes the record kind 2 (COSAPI_FPDATA_DATA), the only kind whose data pointer and length
   describe template bytes held by the record. */
COSRet COSAPI_InitFPRecord_Data(_COSAPI_FPRecord *record, const unsigned char *data,
				uint64_t length);
/* Also yields a kind 2 record, but takes only a length and no source bytes, unlike
   COSAPI_InitFPRecord_Data. */
COSRet COSAPI_InitFPRecord_Buffer(_COSAPI_FPRecord *record, uint64_t length);
/* Takes the record by single pointer, so unlike the blob and handshake Free functions it cannot
   null the caller's pointer. */
COSRet COSAPI_FreeFPRecord(_COSAPI_FPRecord *record);
COSRet COSAPI_CopyFPRecord(_COSAPI_FPRecord *destination, const _COSAPI_FPRecord *source);
/* The array carries no length of its own, so the caller keeps count and hands the same value to
   COSAPI_DeleteFPRecord. */
COSRet COSAPI_NewFPRecord(uint64_t count, _COSAPI_FPRecord **records);
/* Returns void, so the caller has no error to check after the release. */
void COSAPI_DeleteFPRecord(_COSAPI_FPRecord *records, uint64_t count);

/* Enrol and verify messages and verify results; like records, each must be
 * initialised (its Init or New function) before it is passed, output arrays
 * included. */
COSRet COSAPI_InitEnrollFPMessage(_COSAPI_EnrollFPMessage *message);
/* The target inside each message is an ordinary _COSAPI_FPRecord: kind 1 names a slot, and kind 2
   carries template bytes. */
COSRet COSAPI_FreeEnrollFPMessage(_COSAPI_EnrollFPMessage *message);
/* As with records, an array from COSAPI_NewEnrollFPMessage goes back through
   COSAPI_DeleteEnrollFPMessage with the same count. */
COSRet COSAPI_NewEnrollFPMessage(uint64_t count, _COSAPI_EnrollFPMessage **messages);
void COSAPI_DeleteEnrollFPMessage(_COSAPI_EnrollFPMessage *messages, uint64_t count);
/* kind picks the union member: COSAPI_VERIFY_ONE uses the embedded record, which is marked as
   owned by the message, while COSAPI_VERIFY_LIST points at the caller's own array and count. */
COSRet COSAPI_InitVerifyFPMessage(_COSAPI_VerifyFPMessage *message);
COSRet COSAPI_FreeVerifyFPMessage(_COSAPI_VerifyFPMessage *message);
COSRet COSAPI_NewVerifyFPMessage(uint64_t count, _COSAPI_VerifyFPMessage **messages);
void COSAPI_DeleteVerifyFPMessage(_COSAPI_VerifyFPMessage *messages, uint64_t count);
/* Each result pairs a record with a 32-bit value. */
COSRet COSAPI_InitVerifyFPResult(_COSAPI_VerifyFPResult *result);
COSRet COSAPI_FreeVerifyFPResult(_COSAPI_VerifyFPResult *result);
COSRet COSAPI_NewVerifyFPResult(uint64_t count, _COSAPI_VerifyFPResult **results);
void COSAPI_DeleteVerifyFPResult(_COSAPI_VerifyFPResult *results, uint64_t count);

/* Owned byte strings. */
COSRet COSAPI_DataBlob_New(_COSAPI_DATA_BLOB **blob);
/* Copies size bytes into a fresh array before releasing the old one, so a failed allocation leaves
   the previous bytes in place; null data or a size of 0 gives COS_ARGUMENTBAD, so this never
   empties a blob. */
COSRet COSAPI_DataBlob_Set(_COSAPI_DATA_BLOB *blob, const unsigned char *data, uint64_t size);
/* Frees the bytes and zeroes size but keeps the blob; a second call finds data null, on which
   delete[] does nothing, and again returns COS_OK. */
COSRet COSAPI_DataBlob_Clear(_COSAPI_DATA_BLOB *blob);
/* Clears, deletes and nulls *blob; a null blob pointer or an already null *blob gives
   COS_ARGUMENTBAD, not COS_OK. */
COSRet COSAPI_DataBlob_Free(_COSAPI_DATA_BLOB **blob);

/* Secure-connection handshake records. */
COSRet COSAPI_SDCP_Handshake_Host_New(const unsigned char *data1, uint64_t size1,
				      const unsigned char *data2, uint64_t size2,
				      _COSAPI_SDCP_Handshake_Host **record);
/* Each of the ten pairs must have non-null data and a non-zero size, or nothing is allocated;
   blob1 to blob10 receive copies in argument order, and *record is written only on success. */
COSRet COSAPI_SDCP_Handshake_Device_New(
	const unsigned char *data1, uint64_t size1, const unsigned char *data2, uint64_t size2,
	const unsigned char *data3, uint64_t size3, const unsigned char *data4, uint64_t size4,
	const unsigned char *data5, uint64_t size5, const unsigned char *data6, uint64_t size6,
	const unsigned char *data7, uint64_t size7, const unsigned char *data8, uint64_t size8,
	const unsigned char *data9, uint64_t size9, const unsigned char *data10, uint64_t size10,
	_COSAPI_SDCP_Handshake_Device **record);
/* One pair under the same rules: non-null data, non-zero size, and *record written only on
   success. */
COSRet COSAPI_SDCP_Reconnect_Host_New(const unsigned char *data, uint64_t size,
				      _COSAPI_SDCP_Reconnect_Host **record);
COSRet COSAPI_SDCP_Reconnect_Device_New(const unsigned char *data, uint64_t size,
					_COSAPI_SDCP_Reconnect_Device **record);
/* Frees the blobs in field order, then the record, and nulls *record; a blob already missing stops
   the walk with COS_ARGUMENTBAD, and the record stays allocated. */
COSRet COSAPI_SDCP_Handshake_Host_Free(_COSAPI_SDCP_Handshake_Host **record);
COSRet COSAPI_SDCP_Handshake_Device_Free(_COSAPI_SDCP_Handshake_Device **record);
COSRet COSAPI_SDCP_Reconnect_Host_Free(_COSAPI_SDCP_Reconnect_Host **record);
COSRet COSAPI_SDCP_Reconnect_Device_Free(_COSAPI_SDCP_Reconnect_Device **record);

/* Connection context: the factory builds the instance; freeing it does not
 * close the device (DevAPI::uninitdevice does). */
COSRet COSAPI_Inner_InitContext(_COSAPIContext **context, DevHandle *handle,
				_COSAPI_COSTYPE costype);
/* A null context returns COS_OK; otherwise the factory releases the instance before the raw block
   is freed, so neither may be used afterwards. */
COSRet COSAPI_Inner_FreeContext(_COSAPIContext *context);

/* Enumeration, connection and the device-type tables. */
COSRet COSAPI_EnumDevice(void *context, _COSAPI_ENUM_ELEMENT *elements, size_t *count);
/* element carries one COS type and one path, as an entry of the array that COSAPI_EnumDevice
   fills. */
COSRet COSAPI_Connect(const _COSAPI_ENUM_ELEMENT *element, _cosDeviceContext *cosContext,
		      _COSAPIContext **context);
COSRet COSAPI_DisConnect(_COSAPIContext *context, _cosDeviceContext *cosContext);
/* Maps a COS type in 0..233 to the hardware kind found by enumeration. */
COSRet COSAPI_DevTypeFromCOSType(_COSAPI_COSTYPE costype, _DEV_DEVTYPE *devType);
/* The reverse direction may give several COS types for one hardware kind, hence an array with a
   count. */
COSRet COSAPI_COSTypesFromDevType(_DEV_DEVTYPE devType, _COSAPI_COSTYPE *costypes,
				  size_t *count);
/* The value goes into g_COSAPI_LibConfigure, a single process-wide word shared by every caller. */
COSRet COSAPI_SetLibraryConfigure(int32_t value);

/* Disk names of the form "kind&first&x&second&number#third". */
int COSAPI_Inner_IsDiskDevice(_DEV_DEVTYPE devType);
/* Splits a name of the form above into its first, second and third text pieces, each written to a
   caller buffer with its own size, and its number, returned through a signed ssize_t. */
COSRet COSAPI_Inner_GetDiskSeperateNames(const char *name, char *first, size_t firstSize,
					 char *second, size_t secondSize, char *third,
					 size_t thirdSize, ssize_t *number);
/* Two names give two separate int results, sameDevice and needUpdate, rather than one combined
   answer. */
COSRet KV_COSAPI_Inner_IsDiskNameNeedUpdate(const char *nameA, const char *nameB,
					    int *sameDevice, int *needUpdate);

/* Forwarders to the device API. */
COSRet COSAPI_GetDeviceInfo(_COSAPIContext *context, _cosDeviceContext *cosContext,
			    uint32_t flags, _COSAPI_DevInfo *info);
COSRet COSAPI_FormatDevice(_COSAPIContext *context, _cosDeviceContext *cosContext,
			   uint8_t mode, const unsigned char *data, size_t length);
COSRet COSAPI_SignWithSM2(_COSAPIContext *context, _cosDeviceContext *cosContext,
			  const unsigned char *data, size_t length, unsigned char *signature,
			  size_t *signatureLength);
COSRet COSAPI_SetCommCryptKey(_COSAPIContext *context, _cosDeviceContext *cosContext,
			      const unsigned char *key, size_t length);
COSRet COSAPI_ImportCommCryptKey(_COSAPIContext *context, _cosDeviceContext *cosContext,
				 const unsigned char *key, size_t length);
COSRet COSAPI_SwitchSerialParameter(_COSAPIContext *context, _cosDeviceContext *cosContext,
				    uint32_t baudRate, uint8_t flowControl, uint8_t dataBits,
				    uint8_t parity, uint8_t stopBits);
COSRet COSAPI_SendCommand(_COSAPIContext *context, _cosDeviceContext *cosContext,
			  const unsigned char *request, size_t requestLength,
			  unsigned char *reply, size_t *replyLength);
/* type is one of the COSAPI_CMDSET_* selectors, naming how request is laid out: a ready frame, a
   raw stream, an APDU or a lock packet. */
COSRet COSAPI_SendCommandEx(_COSAPIContext *context, _cosDeviceContext *cosContext,
			    _COSAPI_CMDSET_TYPE type, const unsigned char *request,
			    size_t requestLength, unsigned char *reply, size_t *replyLength);
COSRet COSAPI_Shuffle(_COSAPIContext *context, _cosDeviceContext *cosContext);
COSRet COSAPI_SetUSBSelectiveSuspend(_COSAPIContext *context, _cosDeviceContext *cosContext,
				     uint64_t idleMs);
COSRet COSAPI_Control_LED(_COSAPIContext *context, _cosDeviceContext *cosContext,
			  uint32_t first, uint32_t second);
/* callback gets user back unchanged, together with a percentage from 0 to 100. */
COSRet COSAPI_FPModule_UpdateCOS(_COSAPIContext *context, _cosDeviceContext *cosContext,
				 const unsigned char *image, size_t imageLength,
				 COSAPI_ProgressCallback callback, void *user);
COSRet COSAPI_FPModule_ToLoader(_COSAPIContext *context, _cosDeviceContext *cosContext,
				uint64_t first, uint64_t second);
/* The V2 form takes the same two 64-bit arguments as COSAPI_FPModule_ToLoader. */
COSRet COSAPI_FPModule_ToLoader_V2(_COSAPIContext *context, _cosDeviceContext *cosContext,
				   uint64_t first, uint64_t second);
COSRet COSAPI_FPModule_DownloadCOS(_COSAPIContext *context, _cosDeviceContext *cosContext,
				   const unsigned char *image, size_t imageLength,
				   COSAPI_ProgressCallback callback, void *user);
COSRet COSAPI_FPModule_ClearCOS(_COSAPIContext *context, _cosDeviceContext *cosContext);
COSRet COSAPI_FPModule_WriteSN(_COSAPIContext *context, _cosDeviceContext *cosContext,
			       const unsigned char *serial, size_t length);
COSRet COSAPI_FPModule_GetChallenge(_COSAPIContext *context, _cosDeviceContext *cosContext,
				    unsigned char *challenge, size_t *length);
COSRet COSAPI_FPModule_SetDownloadBaseAddress(_COSAPIContext *context,
					      _cosDeviceContext *cosContext, uint32_t address);

/* Forwarders to the PIN API. */
COSRet COSAPI_InitPIN(_COSAPIContext *context, _cosDeviceContext *cosContext, uint8_t pinType,
		      const unsigned char *pin, size_t length);
/* Like COSAPI_InitPIN, this and the other PIN functions reach the AuthAPI operation of the same
   name, with cosContext passed through as its context. */
COSRet COSAPI_VerifyPIN(_COSAPIContext *context, _cosDeviceContext *cosContext,
			uint8_t pinType, const unsigned char *pin, size_t length);
COSRet COSAPI_ChangePIN(_COSAPIContext *context, _cosDeviceContext *cosContext,
			uint8_t pinType, const unsigned char *oldPin, size_t oldLength,
			const unsigned char *newPin, size_t newLength);
COSRet COSAPI_GetRetryCount(_COSAPIContext *context, _cosDeviceContext *cosContext,
			    uint8_t pinType, uint64_t *count);
COSRet COSAPI_GetPINInitState(_COSAPIContext *context, _cosDeviceContext *cosContext,
			      uint8_t pinType, uint8_t *state);
COSRet COSAPI_ClearPINState(_COSAPIContext *context, _cosDeviceContext *cosContext,
			    uint8_t pinType);
COSRet COSAPI_GetPINVerifyState(_COSAPIContext *context, _cosDeviceContext *cosContext,
				uint8_t pinType, uint8_t *state);

/* Forwarders to the fingerprint API. */
COSRet COSAPI_EnrollFP(_COSAPIContext *context, _cosDeviceContext *cosContext,
		       const _COSAPI_EnrollFPMessage *message);
/* param is a _COSAPI_GetFPStatusParam, which no operation reads, so this and
   COSAPI_GetEnrollFPState take the same effective input. */
COSRet COSAPI_GetEnrollFPStateEx(_COSAPIContext *context, _cosDeviceContext *cosContext,
				 const _COSAPI_GetFPStatusParam *param,
				 _COSAPI_FPRecord *record);
COSRet COSAPI_GetEnrollFPState(_COSAPIContext *context, _cosDeviceContext *cosContext,
			       _COSAPI_FPRecord *record);
COSRet COSAPI_VerifyFP(_COSAPIContext *context, _cosDeviceContext *cosContext,
		       const _COSAPI_VerifyFPMessage *message);
/* results is an array of results the call fills, with count passed by pointer beside it, the same
   pair as in COSAPI_GetVerifyFPState. */
COSRet COSAPI_GetVerifyFPStateEx(_COSAPIContext *context, _cosDeviceContext *cosContext,
				 const _COSAPI_GetFPStatusParam *param,
				 _COSAPI_VerifyFPResult *results, size_t *count);
COSRet COSAPI_GetVerifyFPState(_COSAPIContext *context, _cosDeviceContext *cosContext,
			       _COSAPI_VerifyFPResult *results, size_t *count);
COSRet COSAPI_AbortFP(_COSAPIContext *context, _cosDeviceContext *cosContext);
COSRet COSAPI_CalibrateFP(_COSAPIContext *context, _cosDeviceContext *cosContext);
COSRet COSAPI_GetFPList(_COSAPIContext *context, _cosDeviceContext *cosContext,
			_COSAPI_FPRecord *records, size_t *count);
/* Same arguments as COSAPI_GetFPList. */
COSRet COSAPI_GetFPList_BIOS(_COSAPIContext *context, _cosDeviceContext *cosContext,
			     _COSAPI_FPRecord *records, size_t *count);
/* records is read-only here and count is passed by value, unlike the list calls that take count by
   pointer. */
COSRet COSAPI_DeleteFP(_COSAPIContext *context, _cosDeviceContext *cosContext,
		       const _COSAPI_FPRecord *records, size_t count);
COSRet COSAPI_GetEnrollFPData(_COSAPIContext *context, _cosDeviceContext *cosContext,
			      unsigned char *data, size_t *length);
COSRet COSAPI_GetEnrollFPModule(_COSAPIContext *context, _cosDeviceContext *cosContext,
				unsigned char *data, size_t *length);
COSRet COSAPI_ImportFPData(_COSAPIContext *context, _cosDeviceContext *cosContext,
			   const unsigned char *data, size_t length);
COSRet COSAPI_ImportFPModule(_COSAPIContext *context, _cosDeviceContext *cosContext,
			     const unsigned char *data, size_t length);
COSRet COSAPI_EnrollImage(_COSAPIContext *context, _cosDeviceContext *cosContext);
COSRet COSAPI_GetSensorImage(_COSAPIContext *context, _cosDeviceContext *cosContext,
			     uint8_t mode, unsigned char *image, size_t *length);
COSRet COSAPI_WriteFPName(_COSAPIContext *context, _cosDeviceContext *cosContext,
			  const _COSAPI_FPRecord *record, const char *name);
COSRet COSAPI_ReadFPName(_COSAPIContext *context, _cosDeviceContext *cosContext,
			 const _COSAPI_FPRecord *record, char *name, size_t *length);
/* There is no output argument, so the comparison's answer comes back in the COSRet itself. */
COSRet COSAPI_IsFPRecordsEqual(_COSAPIContext *context, _cosDeviceContext *cosContext,
			       const _COSAPI_FPRecord *a, const _COSAPI_FPRecord *b);
COSRet COSAPI_GetFPVerifyState(_COSAPIContext *context, _cosDeviceContext *cosContext,
			       const _COSAPI_FPRecord *record, uint8_t *state);
COSRet COSAPI_SetFPSensorParam(_COSAPIContext *context, _cosDeviceContext *cosContext,
			       const _COSAPI_FPSensorParam *param);
COSRet COSAPI_GetFPSensorParam(_COSAPIContext *context, _cosDeviceContext *cosContext,
			       _COSAPI_FPSensorParam *param);
COSRet COSAPI_SDCP_GetCertSizes(_COSAPIContext *context, _cosDeviceContext *cosContext,
				uint64_t *size1, uint64_t *size2, uint64_t *size3);
/* host is the two-blob record from COSAPI_SDCP_Handshake_Host_New; *device receives a ten-blob
   record of the type that COSAPI_SDCP_Handshake_Device_Free releases. */
COSRet COSAPI_SDCP_ConnectSecure(_COSAPIContext *context, _cosDeviceContext *cosContext,
				 const _COSAPI_SDCP_Handshake_Host *host,
				 _COSAPI_SDCP_Handshake_Device **device);
/* Same shape, using the one-blob reconnect records. */
COSRet COSAPI_SDCP_ReonnectSecure(_COSAPIContext *context, _cosDeviceContext *cosContext,
				  const _COSAPI_SDCP_Reconnect_Host *host,
				  _COSAPI_SDCP_Reconnect_Device **device);
/* *nonce receives a _COSAPI_DATA_BLOB of the kind that COSAPI_DataBlob_Free releases. */
COSRet COSAPI_SDCP_EnrollBegin(_COSAPIContext *context, _cosDeviceContext *cosContext,
			       _COSAPI_DATA_BLOB **nonce);
COSRet COSAPI_SDCP_EnrollCommit(_COSAPIContext *context, _cosDeviceContext *cosContext,
				const _COSAPI_DATA_BLOB *id);
COSRet COSAPI_SDCP_EnrollDiscard(_COSAPIContext *context, _cosDeviceContext *cosContext);
/* nonce is read; first and second each receive a separate blob. */
COSRet COSAPI_SDCP_IdentifyConfirm(_COSAPIContext *context, _cosDeviceContext *cosContext,
				   const _COSAPI_DATA_BLOB *nonce, _COSAPI_DATA_BLOB **first,
				   _COSAPI_DATA_BLOB **second);
/* type is 1, 2 or 3, and 3 selects both finger types. */
COSRet COSAPI_SDCP_GetSecureFPList(_COSAPIContext *context, _cosDeviceContext *cosContext,
				   _COSAPI_SDCP_SecureFingerType type,
				   _COSAPI_FPRecord *records, size_t *count);
COSRet COSAPI_SDCP_SetCertProtect(_COSAPIContext *context, _cosDeviceContext *cosContext,
				  int protect);

#ifdef __cplusplus
}
#endif

#endif
