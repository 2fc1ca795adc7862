/* The road of the serial boot loaders' commands: the command bytes as the
 * data of module command 0xEE, one plain exchange through the serial module
 * or lock adapter (no retry), the module status byte mapped. The same for
 * both adapters, which differ only in their framing record type. */
#ifndef COSAPI_DEVICEAPI_LOADER_SERIALLOADERROAD_H
#define COSAPI_DEVICEAPI_LOADER_SERIALLOADERROAD_H

#include <cstddef>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"

struct DevHandle;

namespace cosapi {
namespace loader {

/* The reply stays in reply. A null transport is BASEAPI_INVALID. */
template<class Param, class Transport>
COSRet serialModuleCommand(Transport *transport, void *handle, const _cosDeviceContext *context,
			   unsigned char command, const unsigned char *data, size_t length,
			   CmdSet_SModule &reply)
{
	if (!transport)
		return COS_BASEAPI_INVALID;
	CmdSet_SModule request;
	COSRet ret = request.compose(command, data, length);
	if (ret != COS_OK)
		return ret;
	if ((ret = reply.resetInData()) != COS_OK)
		return ret;
	Param *none = nullptr;
	const CmdSet *out = &request;
	ret = transport->sendCommand(static_cast<DevHandle *>(handle), context, nullptr, nullptr,
				     none, out, static_cast<CmdSet *>(&reply));
	if (ret != COS_OK)
		return ret;
	return RecvParser_SModule::receiveData2COSRet(reply.getStatus());
}

} /* namespace loader */
} /* namespace cosapi */

#endif
