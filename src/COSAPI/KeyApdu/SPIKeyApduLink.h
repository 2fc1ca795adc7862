/* Key APDUs over the SPI key adapter, with its default framing record. */
#ifndef COSAPI_KEYAPDU_SPIKEYAPDULINK_H
#define COSAPI_KEYAPDU_SPIKEYAPDULINK_H

#include "COSAPI/KeyApdu/KeyApduLink.h"

class BaseAPIEx_SPIKey;

class SPIKeyApduLink : public KeyApduLink
{
public:
	/* Borrows transport without taking ownership. A null pointer is accepted and turns every
	   exchange into COS_BASEAPI_INVALID. */
	explicit SPIKeyApduLink(BaseAPIEx_SPIKey *transport);
	~SPIKeyApduLink() override;

	bool hasTransport() const override { return transport_ != nullptr; }

protected:
	/* The channel flag is accepted for the shared interface but plays no part in SPI exchanges. */
	COSRet send(void *handle, const _cosDeviceContext *context, bool channel,
		    const CmdSetApdu &request, CmdSetApdu &reply) override;
	COSRet sendOutput(void *handle, const _cosDeviceContext *context, bool channel,
			  const CmdSetApdu &request) override;
	COSRet sendInput(void *handle, const _cosDeviceContext *context, bool channel,
			 CmdSetApdu &reply) override;

private:
	BaseAPIEx_SPIKey *transport_;
};

#endif
