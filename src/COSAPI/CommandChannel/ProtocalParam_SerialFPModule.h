/* Framing record of the serial fingerprint-module channel; it carries
 * nothing and is passed through every call. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SERIALFPMODULE_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SERIALFPMODULE_H

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_SerialFPModule : public ProtocalParam
{
public:
	ProtocalParam_SerialFPModule() = default;
	~ProtocalParam_SerialFPModule() override;
};

#endif
