/* Framing record of the secure-element channel: nothing to carry, the
 * record only keeps the adapters' common shape. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_CCORE_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_CCORE_H

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_CCore : public ProtocalParam
{
public:
	ProtocalParam_CCore() = default;
	~ProtocalParam_CCore() override;
};

#endif
