/* Device API of the serial fingerprint-module boot loader that takes the
 * firmware image in triple-DES encrypted 4096-byte blocks and then checks
 * the SHA-256 of the plain image; each loader command travels as module
 * command 0xEE.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALFP2LOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALFP2LOADER_H

#include <memory>

#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/Loader/SerialBlockLoaderAPI.h"

class BaseAPIEx_SerialFPModule;
class ProtocalParam_SerialFPModule;

extern template class cosapi::loader::SerialBlockLoaderAPI<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;

class DevAPI_SerialFP2Loader : public cosapi::loader::SerialBlockLoaderAPI<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>
{
public:
	explicit DevAPI_SerialFP2Loader(BaseAPIEx_SerialFPModule *transport);
	/* With the status-parser object given (null: none). */
	DevAPI_SerialFP2Loader(BaseAPIEx_SerialFPModule *transport, std::unique_ptr<RecvParser_SModule> parser);
	~DevAPI_SerialFP2Loader() override;
};

#endif
