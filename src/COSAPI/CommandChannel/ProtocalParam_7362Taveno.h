/* Framing record of the Taveno channel: the tag that the device echoes, a
 * value the framing does not read, and the command word of the frame. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_7362TAVENO_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_7362TAVENO_H

#include <cstdint>

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_7362Taveno : public ProtocalParam
{
public:
	/* Tag 0, second value 0, command word 70 04. */
	ProtocalParam_7362Taveno();
	~ProtocalParam_7362Taveno() override;

	ProtocalParam_7362Taveno(const ProtocalParam_7362Taveno &) = default;
	ProtocalParam_7362Taveno &operator=(const ProtocalParam_7362Taveno &) = default;

	uint16_t tag;
	uint64_t secondValue;
	uint8_t commandWord[2];
};

#endif
