/* The library calls the firmware update makes, behind one interface so the
 * procedure can be driven by a scripted device in tests. */
#ifndef DEVICES_FIRMWAREDEVICEOPS_H
#define DEVICES_FIRMWAREDEVICEOPS_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPI.h"

/* All methods are pure virtual. Unlike FingerDeviceApi, most also take a _cosDeviceContext, and
   disconnect takes it as a pointer; FirmwareUpdater passes either null or the context there. */
class FirmwareDeviceOps
{
public:
	virtual ~FirmwareDeviceOps() = default;
	virtual COSRet enumDevice(_cosDeviceContext &context, _COSAPI_ENUM_ELEMENT *elements,
				  size_t *count) = 0;
	virtual COSRet connect(const _COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &context,
			       _COSAPIContext **connection) = 0;
	virtual COSRet disconnect(_COSAPIContext *connection, _cosDeviceContext *context) = 0;
	virtual COSRet getDeviceInfo(_COSAPIContext *connection, _cosDeviceContext &context,
				     uint32_t flags, _COSAPI_DevInfo &info) = 0;
	/* FirmwareUpdater sets newVersion from is_to_loader_new_version applied to the module's
	   version string. */
	virtual COSRet toLoader(_COSAPIContext *connection, _cosDeviceContext &context,
				bool newVersion) = 0;
	/* updateCOS and downloadCOS take the same image buffer and size, plus a progress callback and
	   its user pointer. */
	virtual COSRet updateCOS(_COSAPIContext *connection, _cosDeviceContext &context,
				 const uint8_t *image, size_t size, COSAPI_ProgressCallback callback,
				 void *user) = 0;
	virtual COSRet clearCOS(_COSAPIContext *connection, _cosDeviceContext &context) = 0;
	virtual COSRet downloadCOS(_COSAPIContext *connection, _cosDeviceContext &context,
				   const uint8_t *image, size_t size,
				   COSAPI_ProgressCallback callback, void *user) = 0;
};

#endif
