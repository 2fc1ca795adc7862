/* The multi-card reader: no trailing report after a reply. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_RV817_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_RV817_H

#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"

class ProtocalParam_RV817 : public ProtocalParam_HIDKey
{
public:
	ProtocalParam_RV817();
	~ProtocalParam_RV817() override;
};

#endif
