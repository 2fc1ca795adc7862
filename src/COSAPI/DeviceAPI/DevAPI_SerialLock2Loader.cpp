/*
 * Builds the second lock module's encrypted-block loader from the shared serial block-loader
 * template, which this file instantiates once for the serial lock transport and parameter types.
 * Both constructors end in the template's constructor; the one-argument form supplies a new status
 * parser.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialLock2Loader.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "COSAPI/DeviceAPI/Loader/SerialBlockLoaderAPIImpl.h"

template class cosapi::loader::SerialBlockLoaderAPI<BaseAPIEx_SerialLockFPModule, ProtocalParam_SerialLockFPModule>;

DevAPI_SerialLock2Loader::DevAPI_SerialLock2Loader(BaseAPIEx_SerialLockFPModule *transport)
	: DevAPI_SerialLock2Loader(transport, std::make_unique<RecvParser_SModule>())
{
}

DevAPI_SerialLock2Loader::DevAPI_SerialLock2Loader(BaseAPIEx_SerialLockFPModule *transport, std::unique_ptr<RecvParser_SModule> parser)
	: SerialBlockLoaderAPI(transport, std::move(parser))
{
}

DevAPI_SerialLock2Loader::~DevAPI_SerialLock2Loader() = default;
