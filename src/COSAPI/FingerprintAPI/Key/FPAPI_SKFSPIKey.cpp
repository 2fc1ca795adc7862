/*
 * Builds the SPI SKF key on an APDU link over the SPI transport, with the default profile: no user
 * ids in lists and no state-query retries.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFSPIKey.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/KeyApdu/SPIKeyApduLink.h"

namespace {

SKFKeyFPBody::Profile profileOf()
{
	return SKFKeyFPBody::Profile();
}

} /* namespace */

FPAPI_SKFSPIKey::FPAPI_SKFSPIKey(BaseAPIEx_SPIKey *transport)
	: SKFKeyFPBody(transport != nullptr, std::make_unique<SPIKeyApduLink>(transport), profileOf()),
	  m_baseAPI(transport)
{
}

FPAPI_SKFSPIKey::~FPAPI_SKFSPIKey() = default;
