/* The raw command types of the lock-type modules: the adapter's lock-packet
 * type takes a ready lock packet (the framing adds its checksum), type 2 raw
 * bytes, any other NOT_SUPPORTED. */
#ifndef COSAPI_DEVICEAPI_LOCKMODULERAWCOMMAND_H
#define COSAPI_DEVICEAPI_LOCKMODULERAWCOMMAND_H

#include "COSAPI/COSAPIType.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"

namespace cosapi {
namespace lockdev {

/* param is the transport's framing record (may be null where the framing
 * takes none); packetType is the type that means a lock packet on this
 * adapter. */
template<class Transport, class Param>
COSRet lockRawCommand(Transport *transport, Param *param, void *handle, void *context,
		      int packetType, int type, const cosapi::loader::RawCommandArgs &args)
{
	if (type == packetType) {
		CmdSet_LockModuleBin request;
		CmdSet_LockModuleBin reply;
		return cosapi::loader::rawExchangeOn(transport, param, handle, context, request, reply,
						     args);
	}
	if (type == COSAPI_CMDSET_RAW) {
		CmdSet_BinStream request;
		CmdSet_BinStream reply;
		return cosapi::loader::rawExchangeOn(transport, param, handle, context, request, reply,
						     args);
	}
	return COS_NOT_SUPPORTED;
}

} /* namespace lockdev */
} /* namespace cosapi */

#endif
