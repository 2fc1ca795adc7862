/*
 * Builds the e-wallet loader as a HIDRecordLoaderAPI with this file's profile and, by default, a
 * fresh SKF status parser; all download behaviour lives in the shared record loader.
 */
#include "COSAPI/DeviceAPI/DevAPI_EWalletLoader.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/DeviceAPI/Loader/HIDRecordLoader.h"

namespace {

/* The e-wallet loaders send one more report after each reply. */
using Ops = cosapi::loader::HIDRecordLoader<ProtocalParam_HIDKey>;

// The profile's two entries are the record loader's update and raw operations, instantiated for
// the plain HID key parameters.
const cosapi::loader::HIDRecordLoaderProfile kProfile = {&Ops::update, &Ops::raw};

} /* namespace */

DevAPI_EWalletLoader::DevAPI_EWalletLoader(BaseAPIEx_HIDKey *transport)
	: DevAPI_EWalletLoader(transport, std::make_unique<RecvParser_SKF>())
{
}

DevAPI_EWalletLoader::DevAPI_EWalletLoader(BaseAPIEx_HIDKey *transport, std::unique_ptr<RecvParser_SKF> parser)
	: HIDRecordLoaderAPI(kProfile, transport, std::move(parser))
{
}

DevAPI_EWalletLoader::~DevAPI_EWalletLoader() = default;
