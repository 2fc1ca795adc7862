/* The raw command types of the module-framed loaders and tools: type 1 a
 * ready module frame (the framing adds its CRC), type 2 raw bytes, any
 * other NOT_SUPPORTED. */
#ifndef COSAPI_DEVICEAPI_LOADER_MODULERAWCOMMAND_H
#define COSAPI_DEVICEAPI_LOADER_MODULERAWCOMMAND_H

#include "COSAPI/COSAPIType.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"

namespace cosapi {
namespace loader {

/* param is the transport's framing record (may be null where the framing
 * takes none). */
template<class Transport, class Param>
COSRet moduleRawCommand(Transport *transport, Param *param, void *handle, void *context, int type,
			const RawCommandArgs &args)
{
	if (type == COSAPI_CMDSET_BINARY) {
		CmdSet_SModuleBin request;
		CmdSet_SModuleBin reply;
		return rawExchangeOn(transport, param, handle, context, request, reply, args);
	}
	if (type == COSAPI_CMDSET_RAW) {
		CmdSet_BinStream request;
		CmdSet_BinStream reply;
		return rawExchangeOn(transport, param, handle, context, request, reply, args);
	}
	return COS_NOT_SUPPORTED;
}

} /* namespace loader */
} /* namespace cosapi */

#endif
