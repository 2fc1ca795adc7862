/* TXNA per-finger data API of the TXNA modules on the vendor-class USB
 * (WBF) transport, match-on-chip and match-on-host alike. */
#ifndef COSAPI_DEVICEAPI_TXNAAPI_WBFMOH160FPMODULE_H
#define COSAPI_DEVICEAPI_TXNAAPI_WBFMOH160FPMODULE_H

#include "COSAPI/DeviceAPI/FPModuleTXNAAPI.h"

class BaseAPIEx_WBFKey;

class TXNAAPI_WBFMOH160FPModule : public FPModuleTXNAAPI
{
public:
	/* The adapter belongs to the connection. */
	explicit TXNAAPI_WBFMOH160FPModule(BaseAPIEx_WBFKey *transport);
	~TXNAAPI_WBFMOH160FPModule() override;
};

#endif
