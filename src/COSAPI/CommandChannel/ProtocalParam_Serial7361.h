/* Framing record of the Serial7361 channel; it carries nothing and is passed
 * through every call. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SERIAL7361_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SERIAL7361_H

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_Serial7361 : public ProtocalParam
{
public:
	ProtocalParam_Serial7361() = default;
	~ProtocalParam_Serial7361() override;
};

#endif
