/*
 * Translates a disk command-set status byte to a COSRet; unlisted statuses give
 * COS_DEV_RUN_COMMAND_FAIL rather than COS_UNKOWN.
 */
#include "COSAPI/CommandChannel/RecvParser_Velaro.h"

COSRet RecvParser_Velaro::receiveData2COSRet(unsigned char commandByte, unsigned char status)
{
	switch (status) {
	case 0x00: return COS_OK;
	case 0x01: return COS_DEV_FP_COMMON_ERROR;
	case 0x02: return COS_DEV_OP_CANCEL;
	case 0x03: case 0x27: return COS_DEV_FP_NO_FINGER;
	case 0x05: case 0x28: return COS_DEV_FP_NOT_FULL_FINGER;
	case 0x06: case 0x20: return COS_DEV_FP_NO_FINGER_FEATURE;
	case 0x07: return COS_DEV_FP_BAD_IMAGE;
	case 0x08: return COS_DEV_STORAGE_FULL;
	case 0x0A: return COS_DEV_SENSOR_ERROR;
	case 0x0B: return COS_IN_DATA_INVALID;
	case 0x0C: return COS_DEV_STORAGE_ERROR;
	case 0x0D: return COS_DEV_PIN_VERIFY_FAIL;
	case 0x0E: return COS_COMMAND_INVALID;
	// Commands 81, 83 and D0 give COS_DEV_NEED_PIN, D3 and D4 give COS_DEV_PIN_LOCKED, and any
	// other command byte gives COS_DEV_STATE_INVALID.
	case 0x0F:
		switch (commandByte) {
		case 0x81: case 0x83: case 0xD0: return COS_DEV_NEED_PIN;
		case 0xD3: case 0xD4: return COS_DEV_PIN_LOCKED;
		default: return COS_DEV_STATE_INVALID;
		}
	case 0x19: return COS_DEV_FP_REDUNDANT;
	case 0x21: return COS_DEV_FP_GOOD_FINGER;
	case 0x25: return COS_DEV_WAITING;
	default: return COS_DEV_RUN_COMMAND_FAIL;
	}
}
