/* Transport adapter of the SPI key channel. A request is written once; the
 * reply is then polled for byte by byte until the receive prefix has come
 * in, after which the length field and the body are read in one go each.
 *
 * The write and read phases have locks of their own, so one thread may
 * write (an abort, say) while another waits for a reply. Callers that share
 * an adapter serialise whole commands themselves. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SPIKEY_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SPIKEY_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"

class CmdControlParam;
class CmdSet;
class COSFeature;
class ProtocalParam_SPIKey;
struct DevHandle;

class BaseAPIEx_SPIKey : public BaseAPIEx
{
public:
	BaseAPIEx_SPIKey();
	/* postReadSleepMs: pause after every successful read phase. */
	explicit BaseAPIEx_SPIKey(uint64_t postReadSleepMs);
	~BaseAPIEx_SPIKey() override;

	/* Write phase: the framed request in one write-only transfer. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_SPIKey *param, const CmdSet *request);
	/* Polling read phase, limited by the record's time-out
	 * (DEV_TIMEOUT when no complete prefix came in time). */
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_SPIKey *param, CmdSet *reply);
	/* sendOutput, then sendInput when it succeeded; no retry. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_SPIKey *param, const CmdSet *request, CmdSet *reply);

	/* The first position in data where prefix starts; a prefix cut short by
	 * the end of the data matches on the bytes that remain (matchLength
	 * tells how many were compared). ARGUMENTBAD for missing arguments or
	 * an empty prefix, DEV_DATA_NOT_FOUND when nothing matches. */
	static COSRet input_header_search(const unsigned char *prefix, size_t prefixLength,
					  const unsigned char *data, size_t dataLength,
					  size_t *position, size_t *matchLength);

	uint64_t getPostReadSleep() const { return postReadSleepMs_; }

	/* The channel does not encipher; kept for the API objects. */
	CmdCryptParam *getActiveCryptParam() const { return activeCrypt_; }
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }
	COSFeature *getFeature() const { return feature_; }
	void setFeature(COSFeature *feature) { feature_ = feature; }

private:
	/* Reads exactly count bytes into the reply buffer at offset. */
	COSRet readExactly(DevHandle *device, _deviceContext &ctx, size_t offset, size_t count,
			   size_t &received);

	std::recursive_mutex writeLock_;
	std::recursive_mutex readLock_;
	std::vector<unsigned char> requestBuffer_;
	std::vector<unsigned char> replyBuffer_;
	CmdCryptParam *activeCrypt_ = nullptr;
	CmdCryptParam channelCrypt_;
	COSFeature *feature_ = nullptr;
	uint64_t postReadSleepMs_ = 0;
};

#endif
