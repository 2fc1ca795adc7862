/*
 * Builds the fingerprint-module encrypted-block loader from the shared serial block-loader
 * template, which this file instantiates once for the fingerprint-module transport and parameter
 * types. Both constructors end in the template's constructor; the one-argument form supplies a new
 * status parser.
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialFP2Loader.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/DeviceAPI/Loader/SerialBlockLoaderAPIImpl.h"

template class cosapi::loader::SerialBlockLoaderAPI<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;

DevAPI_SerialFP2Loader::DevAPI_SerialFP2Loader(BaseAPIEx_SerialFPModule *transport)
	: DevAPI_SerialFP2Loader(transport, std::make_unique<RecvParser_SModule>())
{
}

DevAPI_SerialFP2Loader::DevAPI_SerialFP2Loader(BaseAPIEx_SerialFPModule *transport, std::unique_ptr<RecvParser_SModule> parser)
	: SerialBlockLoaderAPI(transport, std::move(parser))
{
}

DevAPI_SerialFP2Loader::~DevAPI_SerialFP2Loader() = default;
