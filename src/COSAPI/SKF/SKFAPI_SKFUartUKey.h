/* The SKF command layer of the UART USB keys: the vendor-class USB adapter
 * in cascade mode carries the APDUs (CmdSet_UartUKeyEx) inside module
 * frames behind the "KRVN" C0 prefix. */
#ifndef COSAPI_SKF_SKFAPI_SKFUARTUKEY_H
#define COSAPI_SKF_SKFAPI_SKFUARTUKEY_H

#include "COSAPI/SKF/SKFAPI_SKFApduLayer.h"

class BaseAPIEx_WBFKey;

class SKFAPI_SKFUartUKey : public SKFAPI_SKFApduLayer
{
public:
	/* The transport is borrowed and may be null. */
	explicit SKFAPI_SKFUartUKey(BaseAPIEx_WBFKey *transport);
	~SKFAPI_SKFUartUKey() override;

protected:
	bool hasTransport() const override;
	std::unique_ptr<CmdSetApdu> newApduSet() const override;
	COSRet exchange(void *handle, void *context, const CmdSet &request,
			CmdSet &reply) override;

private:
	BaseAPIEx_WBFKey *transport_;
};

#endif
