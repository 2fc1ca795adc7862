/* Framing record of the simple-disk channel: how many data-in bytes the read
 * phase asks for (0 for writes). */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SIMPLEDISK_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SIMPLEDISK_H

#include <cstdint>

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_SimpleDisk : public ProtocalParam
{
public:
	ProtocalParam_SimpleDisk() = default;
	~ProtocalParam_SimpleDisk() override;

	ProtocalParam_SimpleDisk(const ProtocalParam_SimpleDisk &) = default;
	ProtocalParam_SimpleDisk &operator=(const ProtocalParam_SimpleDisk &) = default;

	uint64_t readLength = 0;
};

#endif
