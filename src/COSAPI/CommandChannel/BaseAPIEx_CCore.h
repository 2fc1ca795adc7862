/* Transport adapter of the secure-element TF card: one framed request, one
 * reply, no retry. The I/O layer serialises commands per open device, so
 * there is no lock here. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_CCORE_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_CCORE_H

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"

class CmdControlParam;
class CmdSet;
class ProtocalParam_CCore;
struct DevHandle;

class BaseAPIEx_CCore : public BaseAPIEx
{
public:
	BaseAPIEx_CCore();
	~BaseAPIEx_CCore() override;

	/* key and control are not read: the channel is plain. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_CCore *param, const CmdSet *request, CmdSet *reply);
	/* No separate phases: NOT_SUPPORTED. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_CCore *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_CCore *param, CmdSet *reply);

	/* Null until something arms a secure channel; nothing in this family
	 * does, so the card's APIs pass none. */
	CmdCryptParam *getCurrentCryptParam() const { return currentCrypt_; }
	/* Kept for the adapters' common shape; nothing here fills it. */
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

private:
	CmdCryptParam *currentCrypt_ = nullptr;
	CmdCryptParam channelCrypt_;
};

#endif
