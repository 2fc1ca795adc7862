/* Adapter of the simple serial device type: raw bytes both ways. The
 * read phase takes exactly the reply set's response length in one read,
 * so the caller sets the length it expects. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALSIMPLE_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALSIMPLE_H

#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerialChannel.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"

class BaseAPIEx_SerialSimple : public BaseAPIEx_PlainSerialChannel
{
public:
	BaseAPIEx_SerialSimple();
	~BaseAPIEx_SerialSimple() override;

	/* Kept for the adapters' common shape; the framing does not read it. */
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

private:
	CmdCryptParam channelCrypt_;
};

#endif
