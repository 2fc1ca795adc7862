/* Framing record of the secure-element channel: nothing to carry, the
 * record only keeps the adapters' common shape. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_CCORECRYPTSTORE_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_CCORECRYPTSTORE_H

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_CCoreCryptStore : public ProtocalParam
{
public:
	ProtocalParam_CCoreCryptStore() = default;
	~ProtocalParam_CCoreCryptStore() override;
};

#endif
