/* Framing record of the vendor-class USB (WBF) channel: the tag in front of
 * requests and replies, and a pause after each write. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_WBFKEY_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_WBFKEY_H

#include <cstdint>
#include <vector>

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_WBFKey : public ProtocalParam
{
public:
	/* Both prefixes "KRVN" C0, no delay. */
	ProtocalParam_WBFKey();
	~ProtocalParam_WBFKey() override;

	std::vector<unsigned char> sendPrefix;
	std::vector<unsigned char> recvPrefix;
	/* Milliseconds slept inside the write lock after a successful write. */
	int64_t delayAfterWrite = 0;
};

#endif
