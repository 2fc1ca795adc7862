/*
 * Builds the lock fingerprint-module loader by binding the HIDRecordLoader operations, specialised
 * for the RV817 framing record, into a profile that the HIDRecordLoaderAPI base runs. Both
 * constructors end in that base, and the single-argument one supplies a fresh SKF status parser.
 */
#include "COSAPI/DeviceAPI/DevAPI_HIDLockFPLoader.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_RV817.h"
#include "COSAPI/DeviceAPI/Loader/HIDRecordLoader.h"

namespace {

/* This loader sends no report after a reply. */
using Ops = cosapi::loader::HIDRecordLoader<ProtocalParam_RV817>;

const cosapi::loader::HIDRecordLoaderProfile kProfile = {&Ops::update, &Ops::raw};

} /* namespace */

DevAPI_HIDLockFPLoader::DevAPI_HIDLockFPLoader(BaseAPIEx_HIDKey *transport)
	: DevAPI_HIDLockFPLoader(transport, std::make_unique<RecvParser_SKF>())
{
}

DevAPI_HIDLockFPLoader::DevAPI_HIDLockFPLoader(BaseAPIEx_HIDKey *transport, std::unique_ptr<RecvParser_SKF> parser)
	: HIDRecordLoaderAPI(kProfile, transport, std::move(parser))
{
}

DevAPI_HIDLockFPLoader::~DevAPI_HIDLockFPLoader() = default;
