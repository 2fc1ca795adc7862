/* Framing record of the Halbo module channel: how much data-in the read
 * phase asks for, and which phase is being wrapped. The adapter works on a
 * copy per phase and sets the phase flag itself. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_HALBOMODULE_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_HALBOMODULE_H

#include <cstdint>

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_HalboModule : public ProtocalParam
{
public:
	ProtocalParam_HalboModule() = default;
	~ProtocalParam_HalboModule() override;

	ProtocalParam_HalboModule(const ProtocalParam_HalboModule &) = default;
	ProtocalParam_HalboModule &operator=(const ProtocalParam_HalboModule &) = default;

	/* Set: the read phase asks for readLength bytes; clear: for 1,000. */
	bool hasReadLength = false;
	uint64_t readLength = 0;
	/* True while wrapping the write phase, false for the read phase. */
	bool writePhase = false;
};

#endif
