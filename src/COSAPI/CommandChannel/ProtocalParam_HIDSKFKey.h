/* SKF keys: first reports carry the command byte D0. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_HIDSKFKEY_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_HIDSKFKEY_H

#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"

class ProtocalParam_HIDSKFKey : public ProtocalParam_HIDKey
{
public:
	ProtocalParam_HIDSKFKey();
	~ProtocalParam_HIDSKFKey() override;
};

#endif
