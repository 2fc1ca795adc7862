/* The SKF command layer of the HID keys: the APDUs travel in HID reports
 * whose first report carries the command byte D0. */
#ifndef COSAPI_SKF_SKFAPI_SKFKEY_H
#define COSAPI_SKF_SKFAPI_SKFKEY_H

#include "COSAPI/SKF/SKFAPI_SKFApduLayer.h"

class BaseAPIEx_HIDKey;

class SKFAPI_SKFKey : public SKFAPI_SKFApduLayer
{
public:
	/* The transport is borrowed and may be null. */
	explicit SKFAPI_SKFKey(BaseAPIEx_HIDKey *transport);
	~SKFAPI_SKFKey() override;

protected:
	bool hasTransport() const override;
	COSRet exchange(void *handle, void *context, const CmdSet &request,
			CmdSet &reply) override;

private:
	BaseAPIEx_HIDKey *transport_;
};

#endif
