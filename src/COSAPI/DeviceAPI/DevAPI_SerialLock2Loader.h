/* Device API of the second serial lock module's boot loader: the same
 * encrypted-block procedure as the serial fingerprint-module loader, over
 * the serial lock adapter. Its raw module frames are refused by that
 * adapter's framing and never reach the device.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALLOCK2LOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALLOCK2LOADER_H

#include <memory>

#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/Loader/SerialBlockLoaderAPI.h"

class BaseAPIEx_SerialLockFPModule;
class ProtocalParam_SerialLockFPModule;

extern template class cosapi::loader::SerialBlockLoaderAPI<BaseAPIEx_SerialLockFPModule, ProtocalParam_SerialLockFPModule>;

class DevAPI_SerialLock2Loader : public cosapi::loader::SerialBlockLoaderAPI<BaseAPIEx_SerialLockFPModule, ProtocalParam_SerialLockFPModule>
{
public:
	explicit DevAPI_SerialLock2Loader(BaseAPIEx_SerialLockFPModule *transport);
	/* With the status-parser object given (null: none). */
	DevAPI_SerialLock2Loader(BaseAPIEx_SerialLockFPModule *transport, std::unique_ptr<RecvParser_SModule> parser);
	~DevAPI_SerialLock2Loader() override;
};

#endif
