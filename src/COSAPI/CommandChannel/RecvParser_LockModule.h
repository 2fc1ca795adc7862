/* Maps the confirmation code of a lock-module acknowledge packet to a COSRet. */
#ifndef COSAPI_COMMANDCHANNEL_RECVPARSER_LOCKMODULE_H
#define COSAPI_COMMANDCHANNEL_RECVPARSER_LOCKMODULE_H

#include "COSAPI/COSRet.h"

class RecvParser_LockModule
{
public:
	static COSRet receiveData2COSRet(unsigned char confirmationCode);
};

#endif
