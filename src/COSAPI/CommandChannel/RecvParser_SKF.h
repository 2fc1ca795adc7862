/* Maps an ISO 7816 status word (SW1 high) of the APDU devices to a COSRet,
 * and the fingerprint state byte of a 6Fxx word. */
#ifndef COSAPI_COMMANDCHANNEL_RECVPARSER_SKF_H
#define COSAPI_COMMANDCHANNEL_RECVPARSER_SKF_H

#include <cstdint>

#include "COSAPI/COSRet.h"

class RecvParser_SKF
{
public:
	static COSRet receiveData2COSRet(uint16_t statusWord);
	static COSRet fpState2COSRet(unsigned char state);
};

#endif
