/* Transport adapter of the HID e-wallets: frames a request with
 * CmdProtocal_HIDEWallet and carries it in the HID key report layout, the
 * first report carrying the channel byte (the channel key's, or the plain
 * one). An e-wallet that answers 0xBF at the channel byte wants the other
 * plain channel: the adapter flips its plain byte (D0 <-> C0) and sends the
 * command once more; the flip stays for later commands.
 *
 * The named lock "COSAPI_Lock_" + the tail of the device path is held from
 * the framing of a request to the unframing of its reply. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_HIDEWALLET_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_HIDEWALLET_H

#include <cstdint>
#include <memory>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/ReceiveBuffer.h"

class BaseAPIEx_HIDKey;
class CmdControlParam;
class CmdSet;
class ProtocalParam_HIDEWallet;
class ProtocalParam_HIDKey;
struct DevHandle;

class BaseAPIEx_HIDEWallet : public BaseAPIEx
{
public:
	BaseAPIEx_HIDEWallet();
	/* Forces every record's extra-read flag to extraRead. */
	explicit BaseAPIEx_HIDEWallet(uint8_t extraRead);
	~BaseAPIEx_HIDEWallet() override;

	COSRet initCommunicateMutex(const unsigned char *deviceName, size_t length) override;

	/* D0 becomes C0, anything else D0. */
	COSRet switchPalinChannelID();
	uint8_t getPlainChannelByte() const { return plainChannel_; }

	/* One exchange; the control record is not read. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_HIDEWallet *param, const CmdSet *request, CmdSet *reply);
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_HIDEWallet *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_HIDEWallet *param, CmdSet *reply);

	/* Reports of one payload; the first carries key's channel byte, or the
	 * plain one for a null key. A payload over 65,535 bytes is
	 * DATA_LEN_ERROR. */
	COSRet write_report(DevHandle *device, const _cosDeviceContext *context,
			    const CmdCryptParam *key, const ProtocalParam_HIDEWallet *param,
			    const unsigned char *data, size_t length);
	/* Joins one reply; 0xBF at the channel byte is COMMAND_INVALID, a
	 * foreign header NOT_SUPPORTED, a total above *length BUFFER_TOO_SMALL. */
	COSRet read_report(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const ProtocalParam_HIDEWallet *param,
			   unsigned char *buffer, size_t *length);

	void *getLockHandle() const;

	CmdCryptParam *getActiveCryptParam() const { return activeCrypt_; }
	void setActiveCryptParam(CmdCryptParam *key) { activeCrypt_ = key; }
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

private:
	/* The record in the HID key report layer's terms. */
	ProtocalParam_HIDKey reportParam(const CmdCryptParam *key,
					 const ProtocalParam_HIDEWallet &param) const;

	/* The report layer and the named lock. */
	std::unique_ptr<BaseAPIEx_HIDKey> reports_;
	bool overrideExtraRead_ = false;
	uint8_t extraReadOverride_ = 0;
	uint8_t plainChannel_;
	CmdCryptParam *activeCrypt_ = nullptr;
	CmdCryptParam channelCrypt_;
	/* Replies are joined here. */
	ReceiveBuffer receive_;
};

#endif
