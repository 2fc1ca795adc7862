/*
 * Translates the bridge status byte: 0 is success, 1 is command failure, 2 is timeout, and
 * anything else is COS_UNKOWN.
 */
#include "COSAPI/CommandChannel/RecvParser_Simplest.h"

COSRet RecvParser_Simplest::receiveData2COSRet(unsigned char status)
{
	switch (status) {
	case 0x00: return COS_OK;
	case 0x01: return COS_DEV_RUN_COMMAND_FAIL;
	case 0x02: return COS_DEV_TIMEOUT;
	default: return COS_UNKOWN;
	}
}
