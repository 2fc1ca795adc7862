/* Framing record of the SerialSimple channel; it carries nothing and is passed
 * through every call. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SERIALSIMPLE_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SERIALSIMPLE_H

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_SerialSimple : public ProtocalParam
{
public:
	ProtocalParam_SerialSimple() = default;
	~ProtocalParam_SerialSimple() override;
};

#endif
