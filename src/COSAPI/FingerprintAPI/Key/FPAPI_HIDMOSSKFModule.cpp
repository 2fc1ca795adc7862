/*
 * Sensor-only HID key fingerprint API whose one implemented operation is abort. The abort goes out
 * as an SKF-class APDU on the transport's current channel, after the same transport and marker
 * checks the FE keys make.
 */
#include "COSAPI/FingerprintAPI/Key/FPAPI_HIDMOSSKFModule.h"

#include <new>

#include "COSAPI/KeyApdu/KeyWire.h"

using namespace cosapi::keywire;

FPAPI_HIDMOSSKFModule::FPAPI_HIDMOSSKFModule(BaseAPIEx_HIDKey *transport)
	: m_baseAPI(transport), m_usableMarker(new (std::nothrow) unsigned char(0)),
	  link_(transport, HIDKeyApduLink::Record::SKFKey)
{
}

FPAPI_HIDMOSSKFModule::~FPAPI_HIDMOSSKFModule() = default;

COSRet FPAPI_HIDMOSSKFModule::abortFP(void *handle, void *context)
{
	if (!m_baseAPI)
		return COS_BASEAPI_INVALID;
	if (!m_usableMarker)
		return COS_RECVPARSER_INVALID;
	return link_.transact(handle, static_cast<const _cosDeviceContext *>(context),
			      KeyApdu::le(kSkfCla, kSkfAbort, 0, 0, 0).onChannel(), nullptr);
}
