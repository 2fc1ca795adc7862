/*
 * Builds the HID SKF key on an APDU link over the HID transport with the SKFKey record, and gives
 * it its own profile.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/KeyApdu/HIDKeyApduLink.h"

namespace {

SKFKeyFPBody::Profile profileOf()
{
	SKFKeyFPBody::Profile profile;
	// Makes getFPList fill the caller's data records with the user id.
	profile.listFillsUserId = true;
	return profile;
}

} /* namespace */

FPAPI_SKFKey::FPAPI_SKFKey(BaseAPIEx_HIDKey *transport)
	: SKFKeyFPBody(transport != nullptr, std::make_unique<HIDKeyApduLink>(transport, HIDKeyApduLink::Record::SKFKey), profileOf()),
	  m_baseAPI(transport)
{
}

FPAPI_SKFKey::~FPAPI_SKFKey() = default;
