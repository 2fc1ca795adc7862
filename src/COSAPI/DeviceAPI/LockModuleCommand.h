/* One lock command of the lock-type module device APIs: a command package
 * to the broadcast address written with the transport's write phase, the
 * reply package read with its read phase (no pause, no retry), and the
 * reply's confirmation code mapped. The same on the serial lock adapter and
 * the vendor-class USB adapter. */
#ifndef COSAPI_DEVICEAPI_LOCKMODULECOMMAND_H
#define COSAPI_DEVICEAPI_LOCKMODULECOMMAND_H

#include <cstddef>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/RecvParser_LockModule.h"
#include "COSAPI/DeviceAPI/LockModuleDevWire.h"

struct DevHandle;

namespace cosapi {
namespace lockdev {

/* A null transport is BASEAPI_INVALID; a failed write ends the command
 * before any read. The reply stays in reply for the caller. */
template<class Transport, class Param>
COSRet lockCommand(Transport *transport, Param *param, void *handle,
		   const _cosDeviceContext *context, unsigned char code,
		   const unsigned char *data, size_t length, CmdSet_LockModule &reply)
{
	if (!transport)
		return COS_BASEAPI_INVALID;
	CmdSet_LockModule request;
	COSRet ret = request.compose_package(PACKAGE_COMMAND, kBroadcastAddress, code, data,
					     length);
	if (ret != COS_OK)
		return ret;
	if ((ret = reply.resetInData()) != COS_OK)
		return ret;
	DevHandle *device = static_cast<DevHandle *>(handle);
	ret = transport->sendOutput(device, context, transport->getActiveCryptParam(), nullptr,
				    param, &request);
	if (ret != COS_OK)
		return ret;
	ret = transport->sendInput(device, context, transport->getActiveCryptParam(), nullptr,
				   param, &reply);
	if (ret != COS_OK)
		return ret;
	return RecvParser_LockModule::receiveData2COSRet(reply.getCode());
}

} /* namespace lockdev */
} /* namespace cosapi */

#endif
