/* The adapter shape that the secure-element TF card and the Bluetooth
 * keyboard and printer share: an owned framing, one framed request and one
 * reply per command, no retry and no lock of its own (the I/O layer
 * serialises commands per open device). The channel key record is kept for
 * the adapters' common shape; nothing in these families arms it, so the
 * current channel parameters stay null. */
#ifndef COSAPI_COMMANDCHANNEL_ONEEXCHANGEADAPTER_H
#define COSAPI_COMMANDCHANNEL_ONEEXCHANGEADAPTER_H

#include <memory>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CCoreWire.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/ReceiveBuffer.h"

class CmdControlParam;
class CmdSet;
class ProtocalParam;
struct DevHandle;

namespace cosapi {
namespace channel {

/* Wraps the request (at most the exchange buffer), sends it with the
 * receive buffer as the room for the reply and unwraps the reply into the
 * reply set. No framing: ARGUMENTBAD; a transport failure is converted; a
 * transport that claims more than the room is not believed
 * (RECEIVE_DATA_INVALID). */
COSRet exchangeOnce(CmdProtocal *framing, ReceiveBuffer &receive, DevHandle *device,
		    const _cosDeviceContext *context, const CmdCryptParam *key,
		    ProtocalParam *param, const CmdSet *request, CmdSet *reply);

} /* namespace channel */
} /* namespace cosapi */

/* Framing is the family's framing class, Param its framing record. */
template<class Framing, class Param>
class OneExchangeAdapter : public BaseAPIEx
{
public:
	~OneExchangeAdapter() override = default;

	/* control is not read. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *, Param *param,
			   const CmdSet *request, CmdSet *reply)
	{
		return cosapi::channel::exchangeOnce(protocal_.get(), receive_, device, context, key,
						     param, request, reply);
	}
	/* No separate phases: NOT_SUPPORTED. */
	COSRet sendOutput(DevHandle *, const _cosDeviceContext *, const CmdCryptParam *,
			  const CmdControlParam *, Param *, const CmdSet *)
	{
		return COS_NOT_SUPPORTED;
	}
	COSRet sendInput(DevHandle *, const _cosDeviceContext *, const CmdCryptParam *,
			 const CmdControlParam *, Param *, CmdSet *)
	{
		return COS_NOT_SUPPORTED;
	}

	/* Null: nothing arms a secure channel on these devices. */
	CmdCryptParam *getCurrentCryptParam() const { return currentCrypt_; }
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

protected:
	OneExchangeAdapter() : receive_(cosapi::ccorewire::kExchangeBufferSize)
	{
		protocal_ = std::make_unique<Framing>();
		channelCrypt_.allocateBuffers();
	}

private:
	CmdCryptParam *currentCrypt_ = nullptr;
	CmdCryptParam channelCrypt_;
	/* Replies land here. */
	ReceiveBuffer receive_;
};

#endif
