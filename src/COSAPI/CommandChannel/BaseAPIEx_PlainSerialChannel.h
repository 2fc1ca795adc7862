/* The one body of the plain serial adapters (7361 boot ROM, RWB lines,
 * simple raw channel): a request goes out in one write, and the read phase
 * finds the end of the reply by the channel's rule. Each channel names its
 * framing and its rule; the framings do not read the key or the framing
 * record, and control is not used. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_PLAINSERIALCHANNEL_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_PLAINSERIALCHANNEL_H

#include <memory>

#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerial.h"

class CmdControlParam;
class CmdProtocal;

class BaseAPIEx_PlainSerialChannel : public BaseAPIEx_PlainSerial
{
public:
	/* How a read phase finds the end of a reply. */
	enum class ReplyEnd {
		/* A 4-byte header whose bytes 2-3 (big-endian) count what follows. */
		LengthHeader,
		/* One byte per read up to the line feed. */
		LineFeed,
		/* Exactly the reply set's response length in one read: the caller
		 * sets the length it expects. */
		ResponseLength,
	};

	~BaseAPIEx_PlainSerialChannel() override;

	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam *param, const CmdSet *request, CmdSet *reply);
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam *param, CmdSet *reply);

protected:
	BaseAPIEx_PlainSerialChannel(std::unique_ptr<CmdProtocal> framing, ReplyEnd end);

private:
	/* Reads one reply into buffer by the channel's rule; received is its
	 * length. */
	COSRet readReply(DevHandle *device, _deviceContext &ctx, const CmdSet &reply,
			 unsigned char *buffer, size_t capacity, size_t &received) const;

	const ReplyEnd end_;
};

#endif
