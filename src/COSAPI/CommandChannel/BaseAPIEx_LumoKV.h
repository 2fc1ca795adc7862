/* The Lumo adapter with sector key A: the channel of the fingerprint disks
 * and the tax disk. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_LUMOKV_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_LUMOKV_H

#include "COSAPI/CommandChannel/BaseAPIEx_Lumo.h"

class BaseAPIEx_LumoKV : public BaseAPIEx_Lumo
{
public:
	BaseAPIEx_LumoKV();
	~BaseAPIEx_LumoKV() override;
};

#endif
