/* What the two serial encrypted-block loaders share: the update over the
 * serial road, the version request and the raw commands. Parameterised by
 * the serial adapter and its framing record type. */
#ifndef COSAPI_DEVICEAPI_LOADER_SERIALBLOCKLOADER_H
#define COSAPI_DEVICEAPI_LOADER_SERIALBLOCKLOADER_H

#include <cstddef>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/DeviceAPI/Loader/EncryptedBlockUpdate.h"
#include "COSAPI/DeviceAPI/Loader/EncryptedBlockWire.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/ModuleRawCommand.h"
#include "COSAPI/DeviceAPI/Loader/SerialLoaderRoad.h"
#include "COSAPI/DeviceAPI/Loader/TimedContext.h"
#include "COSAPI/DeviceAPI/Loader/VersionText.h"

namespace cosapi {
namespace loader {

template<class Transport, class Param>
struct SerialBlockLoader {
	static COSRet update(Transport *transport, void *handle, void *context,
			     const unsigned char *image, size_t length,
			     COSAPI_ProgressCallback callback, void *user)
	{
		if (!transport)
			return COS_BASEAPI_INVALID;
		_cosDeviceContext local;
		COSRet ret = timedContext(context, blockwire::kCommandTimeoutMs, local);
		if (ret != COS_OK)
			return ret;
		return EncryptedBlockUpdate::run(
			image, length, callback, user,
			[&](const unsigned char *command, size_t commandLength) {
				CmdSet_SModule reply;
				return serialModuleCommand<Param>(transport, handle, &local,
								  blockwire::kModuleCommand,
								  command, commandLength, reply);
			});
	}

	/* The version text is the reply data less its last two bytes. */
	static COSRet version(Transport *transport, void *handle, void *context,
			      _COSAPI_DevInfo &info)
	{
		_cosDeviceContext local;
		COSRet ret = timedContext(context, blockwire::kCommandTimeoutMs, local);
		if (ret != COS_OK)
			return ret;
		CmdSet_SModule reply;
		ret = serialModuleCommand<Param>(transport, handle, &local, blockwire::kModuleCommand,
						 blockwire::kVersionRequest,
						 sizeof(blockwire::kVersionRequest), reply);
		if (ret != COS_OK)
			return ret;
		if (reply.getResponseLength() < blockwire::kSerialVersionTrailer)
			return COS_RECEIVE_DATA_INVALID;
		return storeVersionText(reply.getResponseData(),
					reply.getResponseLength() - blockwire::kSerialVersionTrailer,
					info);
	}

	/* sendCommand and type 1: a ready module frame; type 2: raw bytes. */
	static COSRet raw(Transport *transport, void *handle, void *context, int type,
			  const RawCommandArgs &args)
	{
		return moduleRawCommand(transport, static_cast<Param *>(nullptr), handle, context, type,
					args);
	}
};

} /* namespace loader */
} /* namespace cosapi */

#endif
