/* The firmware update's device calls on the real library functions. */
#ifndef DEVICES_COSAPIFIRMWAREOPS_H
#define DEVICES_COSAPIFIRMWAREOPS_H

#include "devices/FirmwareDeviceOps.h"

/* Stateless forwarders on the real library. Enumeration and connection use the context the
   firmware step is given, not the library's own settings. */
class CosapiFirmwareOps : public FirmwareDeviceOps
{
public:
	COSRet enumDevice(_cosDeviceContext &context, _COSAPI_ENUM_ELEMENT *elements,
			  size_t *count) override;
	COSRet connect(const _COSAPI_ENUM_ELEMENT &element, _cosDeviceContext &context,
		       _COSAPIContext **connection) override;
	/* The context is a pointer here, as in the library's disconnect call. */
	COSRet disconnect(_COSAPIContext *connection, _cosDeviceContext *context) override;
	COSRet getDeviceInfo(_COSAPIContext *connection, _cosDeviceContext &context,
			     uint32_t flags, _COSAPI_DevInfo &info) override;
	/* newVersion selects the V2 loader entry point. */
	COSRet toLoader(_COSAPIContext *connection, _cosDeviceContext &context,
			bool newVersion) override;
	COSRet updateCOS(_COSAPIContext *connection, _cosDeviceContext &context,
			 const uint8_t *image, size_t size, COSAPI_ProgressCallback callback,
			 void *user) override;
	COSRet clearCOS(_COSAPIContext *connection, _cosDeviceContext &context) override;
	COSRet downloadCOS(_COSAPIContext *connection, _cosDeviceContext &context,
			   const uint8_t *image, size_t size, COSAPI_ProgressCallback callback,
			   void *user) override;
};

#endif
