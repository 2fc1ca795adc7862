/* Transport adapter of the serial fingerprint modules: writes one module
 * frame per request (after the FF FF wake prefix when the module sleeps),
 * and reads a reply by searching the byte stream for the sync bytes, then
 * reading header, body and CRC by the length field.
 *
 * The write lock is held for a write phase and the read lock for a read
 * phase, never across a whole exchange; callers serialise operations. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALFPMODULE_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALFPMODULE_H

#include <cstdint>
#include <mutex>

#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerial.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"

class CmdControlParam;
class CmdSet;
class CmdSet_SModule;
class COSFeature_FPModule;
class ProtocalParam_SerialFPModule;
class RecvParser_SModule;
struct DevHandle;

class BaseAPIEx_SerialFPModule : public BaseAPIEx_PlainSerial
{
public:
	/* Bytes that may break the sync before the header is read anyway. */
	static constexpr unsigned kMaxSyncMismatches = 1024;
	/* Repeats of an exchange that timed out or failed its cipher. */
	static constexpr unsigned kMaxTransportRetries = 4;
	/* Repeats of an exchange the module answered with a CRC error. */
	static constexpr unsigned kMaxCrcRetries = 10;
	/* Pause after a write and after a successful read, milliseconds. */
	static constexpr int kPhasePauseMs = 5;

	BaseAPIEx_SerialFPModule();
	~BaseAPIEx_SerialFPModule() override;

	void setLowPowerPrefix(bool on) { lowPowerPrefix_ = on; }
	bool getLowPowerPrefix() const { return lowPowerPrefix_; }

	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_SerialFPModule *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_SerialFPModule *param, CmdSet *reply);
	/* One exchange. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_SerialFPModule *param, const CmdSet *request, CmdSet *reply);
	/* One exchange with the module retries: time-outs and cipher failures
	 * up to 4 repeats, CRC-error statuses up to 10; the status is left in
	 * the reply for the caller to map. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_SerialFPModule *param, const CmdSet_SModule *request,
			   CmdSet_SModule *reply, RecvParser_SModule *parser);

	CmdCryptParam *getActiveCryptParam() const { return activeCrypt_; }
	void setActiveCryptParam(CmdCryptParam *key) { activeCrypt_ = key; }
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

	COSFeature_FPModule *getFeature() const { return feature_; }
	void setFeature(COSFeature_FPModule *feature) { feature_ = feature; }

private:
	CmdCryptParam channelCrypt_;
	CmdCryptParam *activeCrypt_ = nullptr;
	COSFeature_FPModule *feature_ = nullptr;
	std::recursive_mutex writeLock_;
	std::recursive_mutex readLock_;
	bool lowPowerPrefix_ = false;
};

#endif
