/* Image-module exchanges over the vendor-class USB (WBF) adapter. */
#ifndef COSAPI_FINGERPRINTAPI_IMAGEMODULELINK_WBF_H
#define COSAPI_FINGERPRINTAPI_IMAGEMODULELINK_WBF_H

#include "COSAPI/FingerprintAPI/ImageModuleLink.h"

class BaseAPIEx_WBFKey;

/* Borrows the transport by raw pointer and never deletes it, so the transport must outlive the
   link. */
class ImageModuleLink_WBF : public ImageModuleLink
{
public:
	explicit ImageModuleLink_WBF(BaseAPIEx_WBFKey *transport) : transport_(transport) {}
	/* exchange dereferences transport_ unchecked, so present() must hold before any exchange. */
	bool present() const override { return transport_ != nullptr; }
	COSRet exchange(void *handle, const _cosDeviceContext *context, const CmdSet_SModule &request,
			CmdSet_SModule &reply) override;

private:
	BaseAPIEx_WBFKey *transport_;
};

#endif
