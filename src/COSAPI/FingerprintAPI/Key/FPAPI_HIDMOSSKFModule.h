/* Fingerprint API of the sensor-only HID key: nothing but the abort of the
 * SKF-style set; every other operation is NOT_SUPPORTED. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_HIDMOSSKFMODULE_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_HIDMOSSKFMODULE_H

#include <memory>

#include "COSAPI/API/FPAPI.h"
#include "COSAPI/KeyApdu/HIDKeyApduLink.h"

class BaseAPIEx_HIDKey;

class FPAPI_HIDMOSSKFModule : public FPAPI
{
public:
	explicit FPAPI_HIDMOSSKFModule(BaseAPIEx_HIDKey *transport);
	~FPAPI_HIDMOSSKFModule() override;

	/* On the caller's context and the transport's current channel. */
	COSRet abortFP(void *handle, void *context) override;

private:
	BaseAPIEx_HIDKey *m_baseAPI;
	std::unique_ptr<unsigned char> m_usableMarker;
	HIDKeyApduLink link_;
};

#endif
