/* The library-wide result space: every COSAPI_* function, API object and
 * device status map reports in it. 0 is success; failures have the top bit. */
#ifndef COSAPI_COSRET_H
#define COSAPI_COSRET_H

#include <stdint.h>

/* Unsigned 32 bits: every failure, from 0x80000001 upward, is above 0x7FFFFFFF, so results are
   tested against COS_OK, as the forwarders and adapters here do. */
typedef uint32_t COSRet;

/* The failures that follow count up by one from 0x80000001 to 0x80000061 with no gaps. */
#define COS_OK                             0x00000000u
/* forwardTo returns this for any exception other than std::bad_alloc. */
#define COS_UNKOWN                         0x80000001u
/* forwardTo returns this for a null connection. The fingerprint decoder returns it for a missing
   or short version or info block, and the Taveno adapter for a missing framing, record, request or
   reply. */
#define COS_ARGUMENTBAD                    0x80000002u
#define COS_COMMUNICATE_FAIL               0x80000003u
#define COS_PERMISSION_INVALID             0x80000004u
#define COS_FILE_NOT_FOUND                 0x80000005u
#define COS_3RD_LIB_LOAD_FAIL              0x80000006u
#define COS_3RD_LIB_INIT_FAIL              0x80000007u
/* The Taveno adapter's header gives this for a frame over one block, before anything is written. */
#define COS_BUFFER_TOO_SMALL               0x80000008u
/* forwardTo returns this when an allocation throws std::bad_alloc, and the CCID adapter when its
   receive lease has no buffer. */
#define COS_HOST_MEMORY                    0x80000009u
#define COS_CONNECT_FAIL                   0x8000000Au
#define COS_MUTEX_ERROR                    0x8000000Bu
/* Returned where no bundle or interface exists, by the base feature decoder, and by the sendOutput
   and sendInput of the Taveno and CCID adapters. */
#define COS_NOT_SUPPORTED                  0x8000000Cu
#define COS_COMMAND_INVALID                0x8000000Du
/* isSerialCOSType returns this for any device type outside its five. */
#define COS_IN_DATA_INVALID                0x8000000Eu
/* The adapters return this when the transport reports more bytes than the buffer holds. The CCID
   adapter also returns it for a reply without a status word and for a joined reply that outgrows
   one buffer. */
#define COS_RECEIVE_DATA_INVALID           0x8000000Fu
#define COS_REGISTER_FAIL                  0x80000010u
#define COS_ENUM_FAIL                      0x80000011u
#define COS_DEVNAME_TOO_LONG               0x80000012u
#define COS_DEVNAME_PARSE_FAIL             0x80000013u
#define COS_DEVTYPE_INVALID                0x80000014u
#define COS_DEVDATA_BUFFER_TOO_SMALL       0x80000015u
#define COS_COSTYPE_UNSUPPORT              0x80000016u
#define COS_DISK_FORMAT_FAIL               0x80000017u
#define COS_FUNC_NOT_IMPLEMENT             0x80000018u
#define COS_CRYPTO_FAIL                    0x80000019u
/* The Taveno adapter returns this once its read attempts run out without a final reply. */
#define COS_DEV_TIMEOUT                    0x8000001Au
#define COS_DEV_WAITING                    0x8000001Bu
/* When the Taveno framing unwraps a reply as this, the adapter reads again instead of returning
   it. */
#define COS_DEV_BUSY                       0x8000001Cu
#define COS_DEV_FUNC_INVALID               0x8000001Du
#define COS_DEV_FP_COMMON_ERROR            0x8000001Eu
#define COS_DEV_FP_NO_FINGER               0x8000001Fu
#define COS_DEV_FP_NOT_FULL_FINGER         0x80000020u
#define COS_DEV_FP_NO_FINGER_FEATURE       0x80000021u
#define COS_DEV_FP_BAD_IMAGE               0x80000022u
#define COS_DEV_FP_REDUNDANT               0x80000023u
#define COS_DEV_FP_GOOD_FINGER             0x80000024u
#define COS_DEV_STORAGE_FULL               0x80000025u
#define COS_DEV_SENSOR_ERROR               0x80000026u
#define COS_DEV_STORAGE_ERROR              0x80000027u
#define COS_DEV_PIN_VERIFY_FAIL            0x80000028u
#define COS_DEV_OP_CANCEL                  0x80000029u
#define COS_DEV_NEED_PIN                   0x8000002Au
#define COS_DEV_PIN_LOCKED                 0x8000002Bu
#define COS_DEV_STATE_INVALID              0x8000002Cu
#define COS_DEV_RUN_COMMAND_FAIL           0x8000002Du
#define COS_DEV_AUTH_FAIL                  0x8000002Eu
#define COS_DEV_PIN_CONFIRM_FAIL           0x8000002Fu
#define COS_DEV_CHECKDATA_FAIL             0x80000030u
#define COS_DEV_DEV_OPERATING              0x80000031u
#define COS_DEV_PIN_UNINIT                 0x80000032u
#define COS_DEV_ALREADY_AVAILABLE          0x80000033u
#define COS_DEV_DATA_NOT_FOUND             0x80000034u
#define COS_DATA_LEN_ERROR                 0x80000035u
#define COS_BASEAPI_INVALID                0x80000036u
#define COS_DEV_TYPE_UNSUPPORT             0x80000037u
#define COS_CMD_COMPOSER_INVALID           0x80000038u
#define COS_DEV_STRUCT_INVALID             0x80000039u
#define COS_DEV_P1P2_INVALID               0x8000003Au
#define COS_DEV_LE_INVALID                 0x8000003Bu
/* Named, but the name function reports them as "unknown error type". */
#define COS_SM_OBJ_ERROR                   0x8000003Cu
#define COS_APP_NOT_OPEN                   0x8000003Du
#define COS_APP_EXISTS                     0x8000003Eu
#define COS_APP_REOPEN                     0x8000003Fu
#define COS_APP_NOT_FOUND                  0x80000040u
#define COS_SYM_KEY_NOT_FOUND              0x80000041u
#define COS_APP_MUTLIOPEN_ERROR            0x80000042u
#define COS_CONT_NOT_FOUND                 0x80000043u
#define COS_FILE_EXISTS                    0x80000044u
#define COS_CONT_KEYPAIR_NOT_FOUND         0x80000045u
#define COS_CERT_NOT_FOUND                 0x80000046u
#define COS_DATA_WRITE_ERROR               0x80000047u
#define COS_ASYM_VERIFY_ERROR              0x80000048u
#define COS_SESSKEY_ALG_INVALID            0x80000049u
#define COS_ASYM_ENC_ERROR                 0x8000004Au
#define COS_ASYM_DEC_ERROR                 0x8000004Bu
#define COS_ASYM_SIG_ERROR                 0x8000004Cu
#define COS_HASH_ALG_INVALID               0x8000004Du
#define COS_NEED_MORE_DATA                 0x8000004Eu
#define COS_KEY_NOT_FOUND                  0x8000004Fu
#define COS_FILE_OFFSET_OVERFLOW           0x80000050u
#define COS_KEYAGREE_DATA_GEN_ERROR        0x80000051u
#define COS_KEYAGREE_ERROR                 0x80000052u
#define COS_CON_EXISTS                     0x80000053u
#define COS_FILE_SIZE_OVERFLOW             0x80000054u
#define COS_DEV_FP_WAIT_FINGEROFF          0x80000055u
#define COS_VALUE_TYPE_ERROR               0x80000056u
#define COS_CMD_TYPE_INVALID               0x80000057u
#define COS_CMDSET_NOT_SUPPORT             0x80000058u
#define COS_DEV_RETURN_IDLE                0x80000059u
#define COS_RECVPARSER_INVALID             0x8000005Au
#define COS_DISK_ALREADY_LOCKED            0x8000005Bu
#define COS_DISK_ALREADY_UNLOCKED          0x8000005Cu
#define COS_COMMAND_CRC_ERROR              0x8000005Du
#define COS_DEV_FP_NOT_FULL_FINGER_ACCEPT  0x8000005Eu
#define COS_DEV_FP_SIMILAR                 0x8000005Fu
#define COS_DEV_FP_MULTI_FINGER            0x80000060u
/* The last code in the run. A new code would take 0x80000062. */
#define COS_DEV_FP_VERIFY_OK_WITHOUT_AUTH  0x80000061u

#endif
