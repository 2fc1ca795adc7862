/* The legacy key: one-byte headers F1 (out) and F2 (in), no command byte,
 * 255-byte reports. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_HIDLEGACYKEY_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_HIDLEGACYKEY_H

#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"

class ProtocalParam_HIDLegacyKey : public ProtocalParam_HIDKey
{
public:
	ProtocalParam_HIDLegacyKey();
	~ProtocalParam_HIDLegacyKey() override;
};

#endif
