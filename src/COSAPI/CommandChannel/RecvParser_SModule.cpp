/*
 * Translates a fingerprint-module status byte to a COSRet. 0x00 and the D1, E1 and F1 states count
 * as success, and D0, E0 and F0 count as still waiting. Codes in the same column of the D, E and F
 * rows mostly share a result, and unlisted bytes give COS_UNKOWN.
 */
#include "COSAPI/CommandChannel/RecvParser_SModule.h"

COSRet RecvParser_SModule::receiveData2COSRet(unsigned char status)
{
	switch (status) {
	case 0x00: case 0xD1: case 0xE1: case 0xF1: return COS_OK;
	case 0xD0: case 0xE0: case 0xF0: return COS_DEV_WAITING;
	case 0xD2: case 0xE2: case 0xF2: return COS_DEV_FP_COMMON_ERROR;
	case 0xD3: case 0xE3: case 0xF3: return COS_DEV_OP_CANCEL;
	case 0xD4: case 0xE7: case 0xF4: return COS_DEV_FP_NO_FINGER;
	case 0xD5: case 0xE8: case 0xF5: return COS_DEV_FP_NOT_FULL_FINGER;
	case 0xD6: case 0xEB: return COS_DEV_FP_WAIT_FINGEROFF;
	case 0xE4: return COS_DEV_FP_GOOD_FINGER;
	case 0xE5: return COS_DEV_FP_REDUNDANT;
	case 0xE6: return COS_DEV_FP_BAD_IMAGE;
	case 0xE9: case 0xF6: return COS_DEV_STORAGE_ERROR;
	case 0xEA: case 0xF7: return COS_DEV_TIMEOUT;
	case 0xEC: return COS_DEV_FP_MULTI_FINGER;
	case 0xFA: case 0xFB: return COS_DEV_STATE_INVALID;
	case 0xFC: return COS_COMMAND_INVALID;
	case 0xFF: return COS_COMMAND_CRC_ERROR;
	default: return COS_UNKOWN;
	}
}
