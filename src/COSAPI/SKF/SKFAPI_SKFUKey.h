/* The SKF command layer over the vendor-class USB (WBF) transport; a fresh framing record
 * with its defaults per command, plain frames. */
#ifndef COSAPI_SKF_SKFAPI_SKFUKEY_H
#define COSAPI_SKF_SKFAPI_SKFUKEY_H

#include "COSAPI/SKF/SKFAPI_SKFApduLayer.h"

class BaseAPIEx_WBFKey;

class SKFAPI_SKFUKey : public SKFAPI_SKFApduLayer
{
public:
	/* The transport is borrowed and may be null. */
	explicit SKFAPI_SKFUKey(BaseAPIEx_WBFKey *transport);
	~SKFAPI_SKFUKey() override;

protected:
	bool hasTransport() const override;
	COSRet exchange(void *handle, void *context, const CmdSet &request,
			CmdSet &reply) override;

private:
	BaseAPIEx_WBFKey *transport_;
};

#endif
