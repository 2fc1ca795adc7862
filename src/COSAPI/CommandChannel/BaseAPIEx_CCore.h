/* Transport adapter of the secure-element TF card: one framed request, one
 * reply, no retry. The I/O layer serialises commands per open device, so
 * there is no lock here. The embedded channel key record takes the key and
 * IV installed in CCoreChannelSettings when the adapter is built. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_CCORE_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_CCORE_H

#include "COSAPI/CommandChannel/OneExchangeAdapter.h"

class CmdProtocal_CCore;
class ProtocalParam_CCore;

class BaseAPIEx_CCore : public OneExchangeAdapter<CmdProtocal_CCore, ProtocalParam_CCore>
{
public:
	BaseAPIEx_CCore();
	~BaseAPIEx_CCore() override;
};

#endif
