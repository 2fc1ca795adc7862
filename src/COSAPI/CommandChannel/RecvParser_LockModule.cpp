/*
 * Translates one lock-module confirmation code to a COSRet through a fixed table, where several
 * codes can share a result and any code not listed yields COS_UNKOWN.
 */
#include "COSAPI/CommandChannel/RecvParser_LockModule.h"

COSRet RecvParser_LockModule::receiveData2COSRet(unsigned char confirmationCode)
{
	switch (confirmationCode) {
	case 0x00: return COS_OK;
	case 0x01: return COS_COMMUNICATE_FAIL;
	case 0x04: case 0x05: case 0x06: return COS_DEV_FP_BAD_IMAGE;
	case 0x07: return COS_DEV_FP_NO_FINGER_FEATURE;
	case 0x10: case 0x11: case 0x18: return COS_DEV_STORAGE_ERROR;
	case 0x26: return COS_DEV_TIMEOUT;
	case 0x33: return COS_DEV_FP_NOT_FULL_FINGER;
	default: return COS_UNKOWN;
	}
}
