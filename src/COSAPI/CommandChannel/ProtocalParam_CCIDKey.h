/* Framing record of the CCID key channel: APDUs need no parameters, the
 * record only has to be present. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_CCIDKEY_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_CCIDKEY_H

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_CCIDKey : public ProtocalParam
{
public:
	ProtocalParam_CCIDKey() = default;
	~ProtocalParam_CCIDKey() override;
};

#endif
