/*
 * Translates a two-byte APDU status word to a COSRet. 9000 is success; otherwise SW1 picks a
 * class, and for 69, 6A, 6B, 6E and 6F, SW2 refines it through a nested table. The 6F class hands
 * SW2 to the fingerprint state table, which is also public for callers that hold a bare state
 * byte.
 */
#include "COSAPI/CommandChannel/RecvParser_SKF.h"

// D1, E1 and F1 map to success and D0, E0 and F0 to COS_DEV_WAITING; 0x00 here means busy, not
// success.
COSRet RecvParser_SKF::fpState2COSRet(unsigned char state)
{
	switch (state) {
	case 0xD1: case 0xE1: case 0xF1: return COS_OK;
	case 0xD0: case 0xE0: case 0xF0: return COS_DEV_WAITING;
	case 0x00: return COS_DEV_BUSY;
	case 0x03: return COS_DEV_STATE_INVALID;
	case 0x05: return COS_DEV_DATA_NOT_FOUND;
	case 0x08: case 0xE9: case 0xF6: return COS_DEV_STORAGE_ERROR;
	case 0x09: case 0xE2: case 0xF2: return COS_DEV_FP_COMMON_ERROR;
	case 0xD2: case 0xE6: return COS_DEV_FP_BAD_IMAGE;
	case 0xE3: case 0xF3: return COS_DEV_OP_CANCEL;
	case 0xE4: return COS_DEV_FP_GOOD_FINGER;
	case 0xE5: return COS_DEV_FP_REDUNDANT;
	case 0xE7: case 0xF4: return COS_DEV_FP_NO_FINGER;
	case 0xE8: case 0xF5: return COS_DEV_FP_NOT_FULL_FINGER;
	case 0xEA: case 0xF7: return COS_DEV_TIMEOUT;
	case 0xD6: case 0xEB: return COS_DEV_FP_WAIT_FINGEROFF;
	case 0xF8: return COS_DEV_FP_VERIFY_OK_WITHOUT_AUTH;
	default: return COS_UNKOWN;
	}
}

namespace {

// Refines SW1 6A. An SW2 that is not listed falls to COS_IN_DATA_INVALID rather than COS_UNKOWN,
// so 6A00 gives COS_IN_DATA_INVALID.
COSRet sw6A(unsigned char sw2)
{
	switch (sw2) {
	case 0x81: return COS_NOT_SUPPORTED;
	case 0x82: case 0x93: return COS_FILE_NOT_FOUND;
	case 0x83: case 0x88: return COS_DEV_DATA_NOT_FOUND;
	case 0x84: return COS_DEV_STORAGE_FULL;
	case 0x85: case 0x87: return COS_DATA_LEN_ERROR;
	case 0x86: return COS_DEV_P1P2_INVALID;
	case 0x89: return COS_APP_EXISTS;
	case 0x8A: return COS_APP_REOPEN;
	case 0x8B: return COS_APP_NOT_FOUND;
	case 0x8C: return COS_SYM_KEY_NOT_FOUND;
	case 0x90: return COS_APP_MUTLIOPEN_ERROR;
	case 0x91: case 0x94: return COS_CONT_NOT_FOUND;
	case 0x92: return COS_FILE_EXISTS;
	case 0x95: return COS_CONT_KEYPAIR_NOT_FOUND;
	case 0x96: return COS_CERT_NOT_FOUND;
	case 0x97: return COS_DATA_WRITE_ERROR;
	case 0x98: return COS_ASYM_VERIFY_ERROR;
	case 0x99: return COS_SESSKEY_ALG_INVALID;
	case 0x9A: return COS_ASYM_ENC_ERROR;
	case 0x9B: return COS_ASYM_DEC_ERROR;
	case 0x9C: return COS_ASYM_SIG_ERROR;
	case 0x9D: return COS_HASH_ALG_INVALID;
	case 0x9E: return COS_NEED_MORE_DATA;
	case 0x9F: return COS_KEY_NOT_FOUND;
	default: return COS_IN_DATA_INVALID;
	}
}

// Refines SW1 69; unlisted SW2 values such as 6986 give COS_COMMAND_INVALID.
COSRet sw69(unsigned char sw2)
{
	switch (sw2) {
	case 0x81: return COS_DEV_STRUCT_INVALID;
	case 0x82: return COS_DEV_NEED_PIN;
	case 0x83: return COS_DEV_PIN_LOCKED;
	case 0x84: return COS_DEV_DATA_NOT_FOUND;
	case 0x85: return COS_DEV_STATE_INVALID;
	case 0x88: return COS_SM_OBJ_ERROR;
	case 0x8A: return COS_APP_NOT_OPEN;
	default: return COS_COMMAND_INVALID;
	}
}

} /* namespace */

COSRet RecvParser_SKF::receiveData2COSRet(uint16_t statusWord)
{
	if (statusWord == 0x9000)
		return COS_OK;
	// Example: 0x6A82 splits into sw1 0x6A and sw2 0x82, which sw6A maps to COS_FILE_NOT_FOUND.
	const unsigned char sw1 = static_cast<unsigned char>(statusWord >> 8);
	const unsigned char sw2 = static_cast<unsigned char>(statusWord);
	switch (sw1) {
	// Any 63xx counts as a failed PIN check, whatever SW2 carries.
	case 0x63: return COS_DEV_PIN_VERIFY_FAIL;
	case 0x64: case 0x65: return COS_DEV_STORAGE_ERROR;
	case 0x67: return COS_DATA_LEN_ERROR;
	case 0x68: return COS_COMMAND_INVALID;
	case 0x69: return sw69(sw2);
	case 0x6A: return sw6A(sw2);
	// 6B00 to 6B02 have their own meanings, and the rest of 6Bxx is a P1/P2 fault.
	case 0x6B:
		switch (sw2) {
		case 0x00: return COS_FILE_OFFSET_OVERFLOW;
		case 0x01: return COS_KEYAGREE_DATA_GEN_ERROR;
		case 0x02: return COS_KEYAGREE_ERROR;
		default: return COS_DEV_P1P2_INVALID;
		}
	case 0x6C: return COS_DEV_LE_INVALID;
	case 0x6D: return COS_COMMAND_INVALID;
	case 0x6E:
		switch (sw2) {
		case 0x01: return COS_FILE_SIZE_OVERFLOW;
		case 0x02: return COS_CON_EXISTS;
		default: return COS_COMMAND_INVALID;
		}
	// Example: 0x6FE4 passes 0xE4 to the state table and gives COS_DEV_FP_GOOD_FINGER.
	case 0x6F: return fpState2COSRet(sw2);
	default: return COS_UNKOWN;
	}
}
