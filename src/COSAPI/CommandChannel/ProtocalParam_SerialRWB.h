/* Framing record of the SerialRWB channel; it carries nothing and is passed
 * through every call. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SERIALRWB_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SERIALRWB_H

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_SerialRWB : public ProtocalParam
{
public:
	ProtocalParam_SerialRWB() = default;
	~ProtocalParam_SerialRWB() override;
};

#endif
