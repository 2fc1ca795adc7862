/*
 * Builds the serial-module SKF key on an APDU link over the serial transport, with the default
 * profile: no user ids in lists and no state-query retries.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFSerial.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/KeyApdu/SerialKeyApduLink.h"

namespace {

SKFKeyFPBody::Profile profileOf()
{
	return SKFKeyFPBody::Profile();
}

} /* namespace */

FPAPI_SKFSerial::FPAPI_SKFSerial(BaseAPIEx_SerialFPModule *transport)
	: SKFKeyFPBody(transport != nullptr, std::make_unique<SerialKeyApduLink>(transport), profileOf()),
	  m_baseAPI(transport)
{
}

FPAPI_SKFSerial::~FPAPI_SKFSerial() = default;
