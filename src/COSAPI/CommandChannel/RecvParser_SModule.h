/* Maps a fingerprint-module status byte to a COSRet. */
#ifndef COSAPI_COMMANDCHANNEL_RECVPARSER_SMODULE_H
#define COSAPI_COMMANDCHANNEL_RECVPARSER_SMODULE_H

#include "COSAPI/COSRet.h"

class RecvParser_SModule
{
public:
	static COSRet receiveData2COSRet(unsigned char status);
};

#endif
