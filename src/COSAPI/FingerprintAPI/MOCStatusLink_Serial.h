/* The write and read halves over the serial fingerprint-module adapter. */
#ifndef COSAPI_FINGERPRINTAPI_MOCSTATUSLINK_SERIAL_H
#define COSAPI_FINGERPRINTAPI_MOCSTATUSLINK_SERIAL_H

#include "COSAPI/FingerprintAPI/MOCStatusLink.h"

/* Only a pointer to the adapter is held here, so a declaration is enough. */
class BaseAPIEx_SerialFPModule;

class MOCStatusLink_Serial : public MOCStatusLink
{
public:
	/* transport is borrowed; a null one is accepted and then shows as not present. */
	explicit MOCStatusLink_Serial(BaseAPIEx_SerialFPModule *transport) : transport_(transport) {}

	bool present() const override { return transport_ != nullptr; }
	COSRet writeRequest(void *handle, const _cosDeviceContext *context,
			    const CmdSet_SModule &request, bool statusRequest) override;
	COSRet readReply(void *handle, const _cosDeviceContext *context,
			 CmdSet_SModule &reply) override;

private:
	/* Not owned or deleted here: whoever passes it in must keep the adapter alive as long as this
	   link. */
	BaseAPIEx_SerialFPModule *transport_;
};

#endif
