/* Maps a disk command-set status byte to a COSRet; status 0F depends on the
 * command byte the device echoed. */
#ifndef COSAPI_COMMANDCHANNEL_RECVPARSER_VELARO_H
#define COSAPI_COMMANDCHANNEL_RECVPARSER_VELARO_H

#include "COSAPI/COSRet.h"

class RecvParser_Velaro
{
public:
	static COSRet receiveData2COSRet(unsigned char commandByte, unsigned char status);
};

#endif
