/* The SKF command layer of the Taveno device: the APDUs travel in Taveno
 * frames, each exchange with a framing record of its own and a fresh tag
 * (command word 70 04). */
#ifndef COSAPI_SKF_SKFAPI_7362TAVENO_H
#define COSAPI_SKF_SKFAPI_7362TAVENO_H

#include "COSAPI/SKF/SKFAPI_SKFApduLayer.h"

class BaseAPIEx_7362Taveno;

class SKFAPI_7362Taveno : public SKFAPI_SKFApduLayer
{
public:
	/* The transport is borrowed and may be null. */
	explicit SKFAPI_7362Taveno(BaseAPIEx_7362Taveno *transport);
	~SKFAPI_7362Taveno() override;

protected:
	bool hasTransport() const override;
	COSRet exchange(void *handle, void *context, const CmdSet &request,
			CmdSet &reply) override;

private:
	BaseAPIEx_7362Taveno *transport_;
};

#endif
