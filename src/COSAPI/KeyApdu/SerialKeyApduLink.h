/* Key APDUs over the serial fingerprint-module adapter, on the transport's
 * current channel parameter. */
#ifndef COSAPI_KEYAPDU_SERIALKEYAPDULINK_H
#define COSAPI_KEYAPDU_SERIALKEYAPDULINK_H

#include "COSAPI/KeyApdu/KeyApduLink.h"

class BaseAPIEx_SerialFPModule;

class SerialKeyApduLink : public KeyApduLink
{
public:
	/* Borrows transport. Null is allowed, and then every exchange returns COS_BASEAPI_INVALID. */
	explicit SerialKeyApduLink(BaseAPIEx_SerialFPModule *transport);
	~SerialKeyApduLink() override;

	bool hasTransport() const override { return transport_ != nullptr; }

protected:
	/* The channel flag is ignored: the transport's current parameter applies to every exchange. */
	COSRet send(void *handle, const _cosDeviceContext *context, bool channel,
		    const CmdSetApdu &request, CmdSetApdu &reply) override;
	COSRet sendOutput(void *handle, const _cosDeviceContext *context, bool channel,
			  const CmdSetApdu &request) override;
	COSRet sendInput(void *handle, const _cosDeviceContext *context, bool channel,
			 CmdSetApdu &reply) override;

private:
	/* The link never deletes this pointer, so the transport must outlive any exchange made through
	   it. */
	BaseAPIEx_SerialFPModule *transport_;
};

#endif
