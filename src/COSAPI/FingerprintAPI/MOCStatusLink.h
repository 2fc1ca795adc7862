/* The write and read halves of a module exchange, apart, for the workers
 * that wait for a module's state answers while the caller's thread may
 * write an abort (the transports lock writes and reads separately). */
#ifndef COSAPI_FINGERPRINTAPI_MOCSTATUSLINK_H
#define COSAPI_FINGERPRINTAPI_MOCSTATUSLINK_H

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"

class CmdSet_SModule;

class MOCStatusLink
{
public:
	virtual ~MOCStatusLink() = default;

	virtual bool present() const = 0;
	/* statusRequest: the write is a state query (some links pause after it). */
	virtual COSRet writeRequest(void *handle, const _cosDeviceContext *context,
				    const CmdSet_SModule &request, bool statusRequest) = 0;
	/* One reply, its status left in reply. */
	virtual COSRet readReply(void *handle, const _cosDeviceContext *context,
				 CmdSet_SModule &reply) = 0;
};

#endif
