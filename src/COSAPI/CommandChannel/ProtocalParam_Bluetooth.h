/* Framing record of the Bluetooth channel; it has no fields, one is made
 * per command. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_BLUETOOTH_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_BLUETOOTH_H

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_Bluetooth : public ProtocalParam
{
public:
	ProtocalParam_Bluetooth() = default;
	~ProtocalParam_Bluetooth() override;

	ProtocalParam_Bluetooth(const ProtocalParam_Bluetooth &) = default;
	ProtocalParam_Bluetooth &operator=(const ProtocalParam_Bluetooth &) = default;
};

#endif
