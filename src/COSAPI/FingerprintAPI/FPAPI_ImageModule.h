/* The image-module family: modules that leave matching to the host, the
 * sensor-only modules and the modules whose fingers the firmware enrols.
 * One body for calibration, abort, sensor images and the three sensor
 * parameters; each member is a profile of it over its transport link. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_IMAGEMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_IMAGEMODULE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "COSAPI/API/FPAPI.h"
#include "COSAPI/FingerprintAPI/ImageModuleLink.h"

class FPAPI_ImageModule : public FPAPI
{
public:
	struct Profile {
		bool imageKind4 = true;   /* kind 4 images (command 0x22 00) */
		bool sensorParams = true; /* 0x46 / 0x47 */
		/* calibrateFP with its own 5000 ms context, else the caller's */
		bool ownCalibrateContext = true;
	};

	~FPAPI_ImageModule() override;

	COSRet abortFP(void *handle, void *context) override;
	COSRet calibrateFP(void *handle, void *context) override;
	COSRet getSensorImage(void *handle, void *context, unsigned char mode, unsigned char *image,
			      size_t *length) override;
	COSRet setFPSensorParam(void *handle, void *context,
				const _COSAPI_FPSensorParam *param) override;
	COSRet getFPSensorParam(void *handle, void *context, _COSAPI_FPSensorParam *param) override;

protected:
	FPAPI_ImageModule(std::unique_ptr<ImageModuleLink> link, const Profile &profile);

	/* Transport first, then the marker. */
	COSRet checkObjects() const;
	/* A copy of the caller's context with its own time-out. */
	static const _cosDeviceContext *timed(const void *caller, uint64_t ms,
					      _cosDeviceContext &local);
	/* One exchange; the mapped status is the result. With replyData the
	 * reply set is readied and its data handed back. */
	COSRet run(void *handle, const _cosDeviceContext *context, uint8_t code,
		   const uint8_t *data, size_t length, std::vector<uint8_t> *replyData);
	/* Reply data out to a caller's buffer (null buffer: length only). */
	static COSRet deliver(const std::vector<uint8_t> &data, unsigned char *buffer,
			      size_t *length);
	/* One frame of the frame command carrying value. */
	COSRet frame(void *handle, void *context, uint8_t value, unsigned char *buffer,
		     size_t *length);
	/* Run by abortFP after the context copy, before the command. */
	virtual void beforeAbort() {}

	std::unique_ptr<ImageModuleLink> link_;
	std::unique_ptr<uint8_t> marker_;
	Profile profile_;
};

#endif
