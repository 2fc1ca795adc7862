/* The SKF command layer over the serial module transport; commands go encrypted whenever the
 * transport's secure channel is armed. */
#ifndef COSAPI_SKF_SKFAPI_SKFSERIAL_H
#define COSAPI_SKF_SKFAPI_SKFSERIAL_H

#include "COSAPI/SKF/SKFAPI_SKFApduLayer.h"

class BaseAPIEx_SerialFPModule;

class SKFAPI_SKFSerial : public SKFAPI_SKFApduLayer
{
public:
	/* The transport is borrowed and may be null. */
	explicit SKFAPI_SKFSerial(BaseAPIEx_SerialFPModule *transport);
	~SKFAPI_SKFSerial() override;

protected:
	bool hasTransport() const override;
	COSRet exchange(void *handle, void *context, const CmdSet &request,
			CmdSet &reply) override;

private:
	BaseAPIEx_SerialFPModule *transport_;
};

#endif
