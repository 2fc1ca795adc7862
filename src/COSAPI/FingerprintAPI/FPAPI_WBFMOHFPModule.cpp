/*
 * Builds the vendor-class USB match-on-host module. It is an image module that talks through an
 * ImageModuleLink_WBF on the given transport. Its profile turns on image kind 4, sensor parameters
 * and its own calibration context.
 */
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOHFPModule.h"

#include "COSAPI/FingerprintAPI/ImageModuleLink_WBF.h"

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

// The variant argument is unnamed and not used, so every variant gets the same link and profile.
FPAPI_WBFMOHFPModule::FPAPI_WBFMOHFPModule(BaseAPIEx_WBFKey *transport, unsigned char)
	: FPAPI_ImageModule(std::unique_ptr<ImageModuleLink>(new ImageModuleLink_WBF(transport)), profile())
{
}

FPAPI_WBFMOHFPModule::~FPAPI_WBFMOHFPModule() = default;

COSRet FPAPI_WBFMOHFPModule::captureFrame(void *handle, void *context, unsigned char value,
		unsigned char *buffer, size_t *length)
{
	return frame(handle, context, value, buffer, length);
}
