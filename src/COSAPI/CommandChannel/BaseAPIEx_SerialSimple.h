/* Adapter of the simple serial device type: raw bytes both ways. The
 * read phase takes exactly the reply set's response length in one read,
 * so the caller sets the length it expects. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALSIMPLE_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALSIMPLE_H

#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerial.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"

class CmdControlParam;
class ProtocalParam_SerialSimple;

class BaseAPIEx_SerialSimple : public BaseAPIEx_PlainSerial
{
public:
	BaseAPIEx_SerialSimple();
	~BaseAPIEx_SerialSimple() override;

	/* Key is handed to the framing, which ignores it; control is not used. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_SerialSimple *param, const CmdSet *request, CmdSet *reply);
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_SerialSimple *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_SerialSimple *param, CmdSet *reply);

	/* Kept for the adapters' common shape; the framing does not read it. */
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

private:
	CmdCryptParam channelCrypt_;
};

#endif
