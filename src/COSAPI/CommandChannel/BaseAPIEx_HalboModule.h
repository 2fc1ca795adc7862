/* Transport adapter of the Halbo module (a fingerprint module reached as a
 * SCSI disk): the write phase sends one module frame in a vendor write
 * command, the read phase fetches the reply frame with a vendor read
 * command. No lock of its own: each phase runs under the transport's device
 * mutex, and callers sharing a device serialise whole commands. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_HALBOMODULE_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_HALBOMODULE_H

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/ReceiveBuffer.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdControlParam;
class CmdSet;
class COSFeature_FPModule;
class ProtocalParam_HalboModule;
struct DevHandle;

class BaseAPIEx_HalboModule : public BaseAPIEx
{
public:
	BaseAPIEx_HalboModule();
	~BaseAPIEx_HalboModule() override;

	/* The write phase; control is not read. A null param reads as a
	 * record of zeros. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  const ProtocalParam_HalboModule *param, const CmdSet *request);
	/* The read phase: asks for param's read length (1,000 bytes unless its
	 * flag is set) and unwraps the reply into the set. */
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 const ProtocalParam_HalboModule *param, CmdSet *reply);
	/* Write, then read only if the write succeeded; no retry, no pause. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   const ProtocalParam_HalboModule *param, const CmdSet *request,
			   CmdSet *reply);

	CmdCryptParam *getActiveCryptParam() const { return activeCrypt_; }
	void setActiveCryptParam(CmdCryptParam *key) { activeCrypt_ = key; }
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

	COSFeature_FPModule *getFeature() const { return feature_; }
	void setFeature(COSFeature_FPModule *feature) { feature_ = feature; }

private:
	/* The phase's command block (and frame), wiped when it goes. */
	COSRet wrap(const CmdCryptParam *key, ProtocalParam_HalboModule &phase, const CmdSet *set,
		    cosapi::crypto::SecretBytes &out);

	CmdCryptParam channelCrypt_;
	CmdCryptParam *activeCrypt_ = nullptr;
	COSFeature_FPModule *feature_ = nullptr;
	/* Both phases' data-in lands here. */
	ReceiveBuffer receive_;
};

#endif
