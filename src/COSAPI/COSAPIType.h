/* Records that cross the flat COSAPI_* interface and the virtual operations
 * of the API objects. Arrays made by a COSAPI_New* function are raw memory
 * released only by the matching COSAPI_Delete*; bytes owned by a record are
 * array allocations released by the record's free function. */
#ifndef COSAPI_COSAPITYPE_H
#define COSAPI_COSAPITYPE_H

#include <stddef.h>
#include <stdint.h>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

#ifdef __cplusplus
class COSInstance;
extern "C" {
#else
typedef struct COSInstance COSInstance;
#endif

/* Firmware and command set a connected device runs: 0..233. */
typedef int32_t _COSAPI_COSTYPE;
/* Hardware product kind found by enumeration: the I/O layer's kind codes. */
typedef int32_t _DEV_DEVTYPE;
typedef uint32_t _COSAPI_PID;

#define COSAPI_COSTYPE_MAX 233
#define COSAPI_PATH_SIZE 512

/* One open connection, allocated zero-filled as raw memory. */
typedef struct _COSAPIContext {
	DevHandle *deviceHandle;
	COSInstance *instance; /* owned */
	_COSAPI_COSTYPE costype;
} _COSAPIContext;

/* One connectable device: one device type it may run and its path. */
typedef struct _COSAPI_ENUM_ELEMENT {
	_COSAPI_COSTYPE costype;
	char path[COSAPI_PATH_SIZE];
} _COSAPI_ENUM_ELEMENT;

typedef enum _COSAPI_FPDataType {
	COSAPI_FPDATA_EMPTY = 0,
	COSAPI_FPDATA_INDEX = 1, /* slot index on the device */
	COSAPI_FPDATA_DATA = 2,  /* template bytes owned by the record */
} _COSAPI_FPDataType;

typedef struct _COSAPI_FPRecord {
	int32_t kind;
	union {
		uint64_t index;
		unsigned char *data;
	};
	uint64_t length; /* kind 2 only */
} _COSAPI_FPRecord;

typedef struct _COSAPI_EnrollFPMessage {
	_COSAPI_FPRecord target;
	uint64_t count; /* touches the enrolment takes */
	uint8_t flagA;
	uint8_t flagB;
	uint8_t flagC;
} _COSAPI_EnrollFPMessage;

#define COSAPI_VERIFY_EMPTY 0
#define COSAPI_VERIFY_ONE 1
#define COSAPI_VERIFY_LIST 2

typedef struct _COSAPI_VerifyFPMessage {
	int32_t kind;
	union {
		_COSAPI_FPRecord record; /* kind 1, owned */
		struct {
			_COSAPI_FPRecord *records; /* kind 2, the caller's */
			uint64_t count;
		} list;
	};
	uint64_t param;
} _COSAPI_VerifyFPMessage;

typedef struct _COSAPI_VerifyFPResult {
	_COSAPI_FPRecord record;
	uint32_t value;
} _COSAPI_VerifyFPResult;

/* Optional parameter of the state queries; no operation reads it. */
typedef struct _COSAPI_GetFPStatusParam {
	uint32_t reserved[4];
} _COSAPI_GetFPStatusParam;

typedef struct _COSAPI_FPSensorParam {
	uint32_t param0;
	uint32_t param1;
	uint32_t param2;
} _COSAPI_FPSensorParam;

/* One partition of a disk; fieldMask bit i marks the i-th following field. */
typedef struct _COSAPI_LunInfo {
	uint32_t fieldMask;
	uint32_t lunIndex;
	uint32_t lunType;
	uint64_t lunStart;
	uint64_t lunSize;
	uint64_t sectorSize;
} _COSAPI_LunInfo;

/* Request flags of _COSAPI_DevInfo. */
#define COSAPI_DEVINFO_COSTYPE          0x00000002u
#define COSAPI_DEVINFO_SERIALNUMBER     0x00000008u
#define COSAPI_DEVINFO_FEATUREWORD      0x00000010u
#define COSAPI_DEVINFO_RECORDCAPACITY   0x00000800u
#define COSAPI_DEVINFO_FIRSTRECORDINDEX 0x00001000u
#define COSAPI_DEVINFO_FIRMWAREVERSION  0x00008000u
#define COSAPI_DEVINFO_EXTRAINFO        0x00010000u
#define COSAPI_DEVINFO_MODULEVALUE      0x00020000u
#define COSAPI_DEVINFO_PRODUCTID        0x00040000u
#define COSAPI_DEVINFO_DEVICENAME       0x00080000u
#define COSAPI_DEVINFO_MODULEVALUE2     0x00100000u
#define COSAPI_DEVINFO_CHIPID           0x00200000u

/* The device information block, filled field by field per request flag. */
typedef struct _COSAPI_DevInfo {
	uint8_t cosType;
	unsigned char pbSerialNumber[32];
	uint32_t featureWord;
	uint32_t recordCapacity;
	uint32_t firstRecordIndex;
	uint32_t moduleValueA;
	uint32_t moduleValueB;
	char firmwareVersion[128];
	unsigned char extraInfo[64];
	uint32_t productId;
	unsigned char deviceName[32];
	unsigned char chipId[32];
	unsigned char reserved[16];
} _COSAPI_DevInfo;

/* An owned byte string. */
typedef struct _COSAPI_DATA_BLOB {
	unsigned char *data;
	uint64_t size;
} _COSAPI_DATA_BLOB;

/* Secure-connection handshake records: separately allocated blobs in the
 * order of the arguments of their construction functions. */
typedef struct _COSAPI_SDCP_Handshake_Host {
	_COSAPI_DATA_BLOB *blob1;
	_COSAPI_DATA_BLOB *blob2;
} _COSAPI_SDCP_Handshake_Host;

typedef struct _COSAPI_SDCP_Handshake_Device {
	_COSAPI_DATA_BLOB *blob1;
	_COSAPI_DATA_BLOB *blob2;
	_COSAPI_DATA_BLOB *blob3;
	_COSAPI_DATA_BLOB *blob4;
	_COSAPI_DATA_BLOB *blob5;
	_COSAPI_DATA_BLOB *blob6;
	_COSAPI_DATA_BLOB *blob7;
	_COSAPI_DATA_BLOB *blob8;
	_COSAPI_DATA_BLOB *blob9;
	_COSAPI_DATA_BLOB *blob10;
} _COSAPI_SDCP_Handshake_Device;

typedef struct _COSAPI_SDCP_Reconnect_Host {
	_COSAPI_DATA_BLOB *blob1;
} _COSAPI_SDCP_Reconnect_Host;

typedef struct _COSAPI_SDCP_Reconnect_Device {
	_COSAPI_DATA_BLOB *blob1;
} _COSAPI_SDCP_Reconnect_Device;

typedef enum _COSAPI_SDCP_SecureFingerType {
	COSAPI_SDCP_FINGER_TYPE1 = 1,
	COSAPI_SDCP_FINGER_TYPE2 = 2,
	COSAPI_SDCP_FINGER_BOTH = 3,
} _COSAPI_SDCP_SecureFingerType;

/* Command-set selector of sendCommandEx; each device API accepts its own. */
typedef int _COSAPI_CMDSET_TYPE;
#define COSAPI_CMDSET_BINARY 1     /* a ready frame of the device family */
#define COSAPI_CMDSET_RAW 2        /* a raw byte stream */
#define COSAPI_CMDSET_APDU 3       /* a ready APDU */
#define COSAPI_CMDSET_LOCKPACKET 4 /* a ready lock packet */

/* Firmware progress: the caller's pointer and a percentage 0..100. */
typedef void (*COSAPI_ProgressCallback)(void *user, unsigned long progress);

/* Records of the smart-key, card-reader and disk operations; they are
 * completed by the classes that exchange them. */
typedef struct _COSAPI_SKF_DevInfo _COSAPI_SKF_DevInfo;
typedef struct _COSAPI_SKF_PinInfo _COSAPI_SKF_PinInfo;
typedef struct _COSAPI_SKF_AppOpenInfo _COSAPI_SKF_AppOpenInfo;
typedef struct _COSAPI_SKF_FileAttr _COSAPI_SKF_FileAttr;
typedef struct _COSAPI_SKF_FileInfo _COSAPI_SKF_FileInfo;
typedef struct _COSAPI_SKF_ContainerInfo _COSAPI_SKF_ContainerInfo;
typedef struct _COSAPI_SKF_RSAPRIVATEKEYBLOB _COSAPI_SKF_RSAPRIVATEKEYBLOB;
typedef struct Struct_cosAPPLICATIONINFO Struct_cosAPPLICATIONINFO;

#ifdef __cplusplus
}
#endif

#endif
