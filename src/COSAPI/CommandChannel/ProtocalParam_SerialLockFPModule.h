/* Framing record of the serial lock-module channel; it carries nothing and
 * is passed through every call. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SERIALLOCKFPMODULE_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SERIALLOCKFPMODULE_H

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_SerialLockFPModule : public ProtocalParam
{
public:
	ProtocalParam_SerialLockFPModule() = default;
	~ProtocalParam_SerialLockFPModule() override;
};

#endif
