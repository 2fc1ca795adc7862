/* Image-module exchanges over the serial fingerprint-module adapter. */
#ifndef COSAPI_FINGERPRINTAPI_IMAGEMODULELINK_SERIAL_H
#define COSAPI_FINGERPRINTAPI_IMAGEMODULELINK_SERIAL_H

#include "COSAPI/FingerprintAPI/ImageModuleLink.h"

/* Only a pointer is stored, so a forward declaration suffices here. */
class BaseAPIEx_SerialFPModule;

/* Holds the transport by raw pointer and never deletes it, so the transport must outlive the link. */
class ImageModuleLink_Serial : public ImageModuleLink
{
public:
	explicit ImageModuleLink_Serial(BaseAPIEx_SerialFPModule *transport) : transport_(transport)
	{
	}
	/* exchange dereferences transport_ without checking, so present() must be true before exchange
	   is called. */
	bool present() const override { return transport_ != nullptr; }
	COSRet exchange(void *handle, const _cosDeviceContext *context, const CmdSet_SModule &request,
			CmdSet_SModule &reply) override;

private:
	BaseAPIEx_SerialFPModule *transport_;
};

#endif
