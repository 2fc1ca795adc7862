/* Transport adapter of the CCID key channel: one APDU per command through
 * the CCID reader transport, with the T=0 status words handled here: 6Cxx
 * (wrong Le) sends the command once more with the card's length, 61xx
 * (bytes available) fetches the reply with GET RESPONSE. Whatever status
 * word remains is stored in the reply set for the caller to judge.
 *
 * No lock of its own: each transport call runs under the reader's command
 * mutex, so threads sharing a reader serialise whole commands themselves. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_CCIDKEY_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_CCIDKEY_H

#include <cstddef>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/ReceiveBuffer.h"

class CmdControlParam;
class CmdSet;
class ProtocalParam_CCIDKey;
struct DevHandle;

class BaseAPIEx_CCIDKey : public BaseAPIEx
{
public:
	BaseAPIEx_CCIDKey();
	~BaseAPIEx_CCIDKey() override;

	/* Powers the card on; the ATR goes to atr (null: the reset alone, and
	 * then atrLength may be null too). */
	COSRet resetReader(DevHandle *device, const _cosDeviceContext *context, unsigned char *atr,
			   size_t *atrLength);

	/* One APDU exchange; key and control are not used. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_CCIDKey *param, const CmdSet *request, CmdSet *reply);
	/* The channel has no separate phases: NOT_SUPPORTED. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_CCIDKey *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_CCIDKey *param, CmdSet *reply);

	/* Kept for the adapters' common shape; nothing here reads it. */
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

private:
	CmdCryptParam channelCrypt_;
	/* Replies land here, one exchange at a time. */
	ReceiveBuffer receive_;
};

#endif
