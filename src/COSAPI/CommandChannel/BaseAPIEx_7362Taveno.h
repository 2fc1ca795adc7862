/* Transport adapter of the Taveno device variant: one write of the whole
 * padded frame, then reads until the device stops answering busy. The
 * transport is the device kind the application registers for the device
 * type. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_7362TAVENO_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_7362TAVENO_H

#include <mutex>

#include "COSAPI/BaseAPIEx.h"

class CmdControlParam;
class CmdCryptParam;
class CmdSet;
class ProtocalParam_7362Taveno;
struct DevHandle;

class BaseAPIEx_7362Taveno : public BaseAPIEx
{
public:
	BaseAPIEx_7362Taveno();
	~BaseAPIEx_7362Taveno() override;

	/* The whole exchange. The key goes to the framing, which ignores it;
	 * control is not read. A frame over one block is BUFFER_TOO_SMALL
	 * before anything is written. A reply that is not a reply frame, or
	 * answers busy, is read again after a growing pause; after 100 such
	 * reads DEV_TIMEOUT. One exchange at a time per adapter: the reply
	 * of an APDU is not paired with its request by the tag, so a write of
	 * another thread between write and read would swap the replies. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   const ProtocalParam_7362Taveno *param, const CmdSet *request,
			   CmdSet *reply);
	/* Not offered. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  const ProtocalParam_7362Taveno *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 const ProtocalParam_7362Taveno *param, CmdSet *reply);

private:
	std::mutex exchangeMutex_;
};

#endif
