/* Device API of the SKF fingerprint keys, one body for the five transports:
 * the key's serial number and firmware word from its SKF device information
 * (80 04), the fixed record capacity, the firmware text (module command
 * 0xA9), clear-COS with the product's guard block, and the raw pass-through.
 * A subclass names its transport, framing record, encoders and channel
 * parameters, and whether it offers clear-COS. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SKFKEYBASE_H
#define COSAPI_DEVICEAPI_DEVAPI_SKFKEYBASE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx;
class CmdCryptParam;
class CmdSet;
class CmdSetApdu;

class DevAPI_SKFKeyBase : public DevAPI
{
public:
	static constexpr uint32_t kSupportedInfo = 0x129818;
	/* Ten finger slots numbered from 0, and the pair the keys report. */
	static constexpr uint32_t kRecordCapacity = 10;
	static constexpr uint32_t kFirstRecordIndex = 0;
	static constexpr uint32_t kModuleValueA = 10;
	static constexpr uint32_t kModuleValueB = 8;
	static constexpr unsigned char kFirmwareCommand = 0xA9;

	~DevAPI_SKFKeyBase() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	COSRet clearCOS(void *handle, void *context, ...) override;
	COSRet sendCommand(void *handle, void *context, ...) override;

	/* The raw pass-through: the framing's reply bytes, unmapped. */
	COSRet sendCommand(void *handle, void *context, const unsigned char *command,
			   size_t length, unsigned char *reply, size_t *replyLength);

protected:
	DevAPI_SKFKeyBase();

	/* 80 ED 00 00 with the guard block; no channel parameters. */
	COSRet clearUserCOSBody(void *handle, void *context);

	virtual BaseAPIEx *transport() const = 0;
	/* One exchange with the class's framing record. */
	virtual COSRet exchange(void *handle, void *context, const CmdCryptParam *crypt,
				const CmdSet &request, CmdSet &reply) = 0;
	/* The transport's current channel parameters (null while plain). */
	virtual const CmdCryptParam *activeCrypt() const = 0;
	/* The encoder of the device-information request. */
	virtual std::unique_ptr<CmdSetApdu> newInfoSet() const;
	/* Whether the device-information request carries the channel parameters. */
	virtual bool infoUsesChannel() const;
	virtual bool offersClearCOS() const;
	/* The raw pass-through exchange: the class's encoder holds the bytes;
	 * reply is a readied set of the same encoder. */
	virtual COSRet exchangeRaw(void *handle, void *context, const unsigned char *command,
				   size_t length, std::unique_ptr<CmdSet> &reply);

private:
	std::unique_ptr<unsigned char> marker_;
};

#endif
