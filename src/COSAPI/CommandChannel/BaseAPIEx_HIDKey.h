/* Transport adapter of the HID key channel: frames a request with
 * CmdProtocal_HIDKey, cuts it into fixed-size reports (first report: header,
 * command byte, total length; following ones: header, sequence byte), and
 * joins the reply from reports the same way.
 *
 * The named lock "COSAPI_Lock_" + the tail of the device path is held from
 * the write of a request to the unwrap of its reply, so the reports of two
 * exchanges on one device never mix, whichever adapter objects the threads
 * use. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_HIDKEY_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_HIDKEY_H

#include <cstdint>
#include <string>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/ReceiveBuffer.h"

class CmdControlParam;
class CmdSet;
class COSFeature;
class COSFeature_FPModule;
class ProtocalParam_HIDKey;
struct DevHandle;

class BaseAPIEx_HIDKey : public BaseAPIEx
{
public:
	BaseAPIEx_HIDKey();
	/* Forces every record's extra-read flag to extraRead. */
	explicit BaseAPIEx_HIDKey(uint8_t extraRead);
	~BaseAPIEx_HIDKey() override;

	/* Makes (or joins) the named lock of the device path. */
	COSRet initCommunicateMutex(const unsigned char *deviceName, size_t length) override;

	/* One exchange; the control record is not read. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_HIDKey *param, const CmdSet *request, CmdSet *reply);
	/* The channel has no separate phases: NOT_SUPPORTED. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_HIDKey *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_HIDKey *param, CmdSet *reply);

	/* Writes data as reports. A total above 65,535 bytes cannot be
	 * announced: DATA_LEN_ERROR. */
	COSRet write_report(DevHandle *device, const _cosDeviceContext *context,
			    const ProtocalParam_HIDKey *param, const unsigned char *data,
			    size_t length);
	/* Joins one reply into buffer; *length in: capacity, out: total. A
	 * total above the capacity is BUFFER_TOO_SMALL, a report shorter than
	 * its share RECEIVE_DATA_INVALID. */
	COSRet read_report(DevHandle *device, const _cosDeviceContext *context,
			   const ProtocalParam_HIDKey *param, unsigned char *buffer,
			   size_t *length);

	/* "COSAPI_Lock_" + the text from the second '&' of the name (cut at
	 * 512 bytes and at its first NUL), or + the whole name. */
	static std::string lockNameFor(const unsigned char *deviceName, size_t length);

	/* The registry handle of the named lock, null before initCommunicateMutex. */
	void *getLockHandle() const { return lock_; }

	bool hasExtraReadOverride() const { return overrideExtraRead_; }
	uint8_t getExtraReadOverride() const { return extraReadOverride_; }

	CmdCryptParam *getActiveCryptParam() const { return activeCrypt_; }
	void setActiveCryptParam(CmdCryptParam *key) { activeCrypt_ = key; }
	CmdCryptParam &getChannelCryptParam() { return channelCrypt_; }

	/* The device API's feature decoder, not owned. */
	COSFeature *getFeature() const { return feature_; }
	void setFeature(COSFeature *feature) { feature_ = feature; }
	/* The fingerprint-module device API's decoder, not owned. */
	COSFeature_FPModule *getModuleFeature() const { return moduleFeature_; }
	void setModuleFeature(COSFeature_FPModule *feature) { moduleFeature_ = feature; }

private:
	/* Reads one report, dropping empty reads (bounded). */
	COSRet readOne(DevHandle *device, _deviceContext &ctx, unsigned char *report,
		       size_t reportSize, size_t &received);
	void destroyLock();

	bool overrideExtraRead_ = false;
	uint8_t extraReadOverride_ = 0;
	void *lock_ = nullptr;
	CmdCryptParam *activeCrypt_ = nullptr;
	CmdCryptParam channelCrypt_;
	COSFeature *feature_ = nullptr;
	COSFeature_FPModule *moduleFeature_ = nullptr;
	/* Replies are joined here. */
	ReceiveBuffer receive_;
};

#endif
