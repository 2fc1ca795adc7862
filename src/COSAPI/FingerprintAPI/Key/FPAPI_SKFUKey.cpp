/*
 * Builds the vendor-class USB SKF key on a WBF APDU link with its flag off and the default
 * profile, so nothing is retried.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFUKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/KeyApdu/WBFKeyApduLink.h"

namespace {

SKFKeyFPBody::Profile profileOf()
{
	return SKFKeyFPBody::Profile();
}

} /* namespace */

FPAPI_SKFUKey::FPAPI_SKFUKey(BaseAPIEx_WBFKey *transport)
	: SKFKeyFPBody(transport != nullptr, std::make_unique<WBFKeyApduLink>(transport, false), profileOf()),
	  m_baseAPI(transport)
{
}

FPAPI_SKFUKey::~FPAPI_SKFUKey() = default;
