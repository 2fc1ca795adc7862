/* Key APDUs over the vendor-class USB adapter with its default framing
 * record; the UART keys' link uses their own APDU encoder. */
#ifndef COSAPI_KEYAPDU_WBFKEYAPDULINK_H
#define COSAPI_KEYAPDU_WBFKEYAPDULINK_H

#include "COSAPI/KeyApdu/KeyApduLink.h"

class BaseAPIEx_WBFKey;
class CmdCryptParam;

class WBFKeyApduLink : public KeyApduLink
{
public:
	WBFKeyApduLink(BaseAPIEx_WBFKey *transport, bool uartEncoder);
	~WBFKeyApduLink() override;

	bool hasTransport() const override { return transport_ != nullptr; }

protected:
	std::unique_ptr<CmdSetApdu> makeSet(bool isShort) const override;
	COSRet send(void *handle, const _cosDeviceContext *context, bool channel,
		    const CmdSetApdu &request, CmdSetApdu &reply) override;
	COSRet sendOutput(void *handle, const _cosDeviceContext *context, bool channel,
			  const CmdSetApdu &request) override;
	COSRet sendInput(void *handle, const _cosDeviceContext *context, bool channel,
			 CmdSetApdu &reply) override;

private:
	const CmdCryptParam *keyFor(bool channel) const;

	BaseAPIEx_WBFKey *transport_;
	bool uart_;
};

#endif
