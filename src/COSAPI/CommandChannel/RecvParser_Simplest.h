/* Maps the mock-SPI bridge's status byte to a COSRet. */
#ifndef COSAPI_COMMANDCHANNEL_RECVPARSER_SIMPLEST_H
#define COSAPI_COMMANDCHANNEL_RECVPARSER_SIMPLEST_H

#include "COSAPI/COSRet.h"

class RecvParser_Simplest
{
public:
	static COSRet receiveData2COSRet(unsigned char status);
};

#endif
