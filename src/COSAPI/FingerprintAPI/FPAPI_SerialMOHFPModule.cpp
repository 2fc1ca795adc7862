/*
 * Serial match-on-host module built on the image-module base with an owned serial link. Its
 * profile turns on image kind 4, sensor parameters and a calibration context of its own.
 */
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOHFPModule.h"

#include "COSAPI/FingerprintAPI/ImageModuleLink_Serial.h"

namespace {

FPAPI_ImageModule::Profile profile()
{
	FPAPI_ImageModule::Profile p;
	p.imageKind4 = true;
	p.sensorParams = true;
	p.ownCalibrateContext = true;
	return p;
}

} /* namespace */

// The second argument is unnamed and has no effect on construction.
FPAPI_SerialMOHFPModule::FPAPI_SerialMOHFPModule(BaseAPIEx_SerialFPModule *transport, unsigned char)
	: FPAPI_ImageModule(std::unique_ptr<ImageModuleLink>(new ImageModuleLink_Serial(transport)), profile())
{
}

FPAPI_SerialMOHFPModule::~FPAPI_SerialMOHFPModule() = default;

COSRet FPAPI_SerialMOHFPModule::captureFrame(void *handle, void *context, unsigned char value,
		unsigned char *buffer, size_t *length)
{
	return frame(handle, context, value, buffer, length);
}
