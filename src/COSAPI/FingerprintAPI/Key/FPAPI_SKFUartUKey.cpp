/*
 * Builds the UART SKF key on a WBF APDU link with its flag set, and a profile under which
 * stateQuery gets two attempts instead of one.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFUartUKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/KeyApdu/WBFKeyApduLink.h"

namespace {

SKFKeyFPBody::Profile profileOf()
{
	SKFKeyFPBody::Profile profile;
	profile.retryStateQueries = true;
	return profile;
}

} /* namespace */

FPAPI_SKFUartUKey::FPAPI_SKFUartUKey(BaseAPIEx_WBFKey *transport)
	: SKFKeyFPBody(transport != nullptr, std::make_unique<WBFKeyApduLink>(transport, true), profileOf()),
	  m_baseAPI(transport)
{
}

FPAPI_SKFUartUKey::~FPAPI_SKFUartUKey() = default;
