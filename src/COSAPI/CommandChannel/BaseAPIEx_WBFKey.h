/* Transport adapter of the vendor-class USB (WBF) interface: frames each
 * request with CmdProtocal_WBFKey, writes it with one bulk transfer (or, in
 * cascade mode, in tagged chunks of at most 60 bytes), reads the reply
 * (optionally after an interrupt transfer) and resends the exchange when the
 * read fails with COMMUNICATE_FAIL.
 *
 * Two threads may share one adapter: the write lock serialises writers, the
 * read lock readers, and a write may run while another thread reads. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_WBFKEY_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_WBFKEY_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/ReceiveBuffer.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdControlParam;
class CmdProtocal_WBFKey;
class CmdSet;
class COSFeature_FPModule;
class ProtocalParam_WBFKey;
struct DevHandle;

class BaseAPIEx_WBFKey : public BaseAPIEx
{
public:
	/* Cascade chunking: tag, 16-bit payload length, at most 53 payload bytes. */
	struct CascadeConfig {
		std::vector<unsigned char> moreTag;   /* "KRVN" C1 */
		size_t moreLengthWidth = 2;
		std::vector<unsigned char> lastTag;   /* "KRVN" C0 */
		size_t lastLengthWidth = 2;
		size_t largestChunk = 53;
	};

	static constexpr int kMaxAttempts = 4;

	BaseAPIEx_WBFKey();
	/* writeSleepMs: pause after every write phase and successful read phase. */
	explicit BaseAPIEx_WBFKey(uint64_t writeSleepMs);
	~BaseAPIEx_WBFKey() override;

	void set_cascade_communicate(bool on) { cascade_ = on; }
	void set_wait_interrupt_before_input(bool on) { waitInterrupt_ = on; }

	/* The write phase. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_WBFKey *param, const CmdSet *request);
	/* The read phase. */
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_WBFKey *param, CmdSet *reply);
	/* One exchange; a read failing with COMMUNICATE_FAIL resends the
	 * request, at most 4 attempts in all. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_WBFKey *param, const CmdSet *request, CmdSet *reply);

	/* Secure channel: null while plain; the device API points it at the
	 * channel key record once the session key is set. */
	CmdCryptParam *getActiveCryptParam() const { return activeCrypt_; }
	void setActiveCryptParam(CmdCryptParam *key) { activeCrypt_ = key; }
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

	/* The device API's feature decoder, not owned. */
	COSFeature_FPModule *getFeature() const { return feature_; }
	void setFeature(COSFeature_FPModule *feature) { feature_ = feature; }

	const CascadeConfig &getCascadeConfig() const { return cascadeConfig_; }

private:
	/* The request's wire bytes, wrapped once per exchange; more than an
	 * exchange buffer holds is BUFFER_TOO_SMALL. */
	COSRet wrap(const CmdCryptParam *key, ProtocalParam_WBFKey *param, const CmdSet *request,
		    cosapi::crypto::SecretBytes &wrapped);
	/* The write phase of wrapped bytes: one transfer, or cascade chunks. */
	COSRet writeWrapped(DevHandle *device, const _cosDeviceContext *context,
			    const cosapi::crypto::SecretBytes &wrapped,
			    const ProtocalParam_WBFKey *param);
	/* Writes count pieces of bytes (their lengths in order) under the
	 * write lock. */
	COSRet writeTransfers(DevHandle *device, _deviceContext &ctx, const unsigned char *bytes,
			      const size_t *lengths, size_t count,
			      const ProtocalParam_WBFKey *param);
	COSRet readInterrupt(DevHandle *device, _deviceContext &ctx,
			     const ReceiveBuffer::Lease &buffer);
	COSRet readCascade(DevHandle *device, _deviceContext &ctx, const ReceiveBuffer::Lease &buffer,
			   std::vector<unsigned char> &joined);
	/* The read phase's transfers and the unwrap, under the read lock. */
	COSRet readAndUnwrap(DevHandle *device, _deviceContext &ctx, const CmdCryptParam *key,
			     ProtocalParam_WBFKey *param, CmdSet *reply);

	CascadeConfig cascadeConfig_;
	bool cascade_ = false;
	bool waitInterrupt_ = false;
	std::recursive_mutex writeLock_;
	std::recursive_mutex readLock_;
	/* Every read lands here. */
	ReceiveBuffer receive_;
	CmdCryptParam *activeCrypt_ = nullptr;
	CmdCryptParam channelCrypt_;
	COSFeature_FPModule *feature_ = nullptr;
	uint64_t writeSleepMs_ = 0;
};

#endif
