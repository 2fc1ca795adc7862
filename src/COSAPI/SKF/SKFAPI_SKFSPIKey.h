/* The SKF command layer over the SPI key transport; a fresh framing record
 * with its defaults per command, plain frames. */
#ifndef COSAPI_SKF_SKFAPI_SKFSPIKEY_H
#define COSAPI_SKF_SKFAPI_SKFSPIKEY_H

#include "COSAPI/SKF/SKFAPI_SKFApduLayer.h"

class BaseAPIEx_SPIKey;

class SKFAPI_SKFSPIKey : public SKFAPI_SKFApduLayer
{
public:
	/* The transport is borrowed and may be null. */
	explicit SKFAPI_SKFSPIKey(BaseAPIEx_SPIKey *transport);
	~SKFAPI_SKFSPIKey() override;

protected:
	bool hasTransport() const override;
	COSRet exchange(void *handle, void *context, const CmdSet &request,
			CmdSet &reply) override;

private:
	BaseAPIEx_SPIKey *transport_;
};

#endif
