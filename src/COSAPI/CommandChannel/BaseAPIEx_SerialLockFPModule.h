/* Transport adapter of the serial lock-type modules: writes one EF01 packet
 * (or boot-loader module frame) per request and reads one reply packet by
 * its length field: the two sync bytes, the seven header bytes behind them,
 * then exactly the bytes the header announces.
 *
 * A reply must start at the first byte read: there is no sync search and
 * no retry. No locks of its own beyond the transport's per-port mutex;
 * callers serialise whole exchanges. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALLOCKFPMODULE_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALLOCKFPMODULE_H

#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerial.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"

class CmdControlParam;
class CmdSet;
class ProtocalParam_SerialLockFPModule;
struct DevHandle;

class BaseAPIEx_SerialLockFPModule : public BaseAPIEx_PlainSerial
{
public:
	/* Pause after a write and after a successful read, milliseconds. */
	static constexpr int kPhasePauseMs = 5;

	BaseAPIEx_SerialLockFPModule();
	~BaseAPIEx_SerialLockFPModule() override;

	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_SerialLockFPModule *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_SerialLockFPModule *param, CmdSet *reply);
	/* One exchange: write, 5 ms, read, and 5 ms after a good read. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_SerialLockFPModule *param, const CmdSet *request,
			   CmdSet *reply);

	/* Handed to the lock commands by the device APIs; nothing arms this
	 * channel, so it stays null and every frame is plain. */
	CmdCryptParam *getActiveCryptParam() const { return activeCrypt_; }
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

private:
	/* A part of no bytes (an empty packet body) is not read at all. */
	static COSRet readPart(DevHandle *device, _deviceContext &ctx, unsigned char *out,
			       size_t count);

	CmdCryptParam channelCrypt_;
	CmdCryptParam *activeCrypt_ = nullptr;
};

#endif
