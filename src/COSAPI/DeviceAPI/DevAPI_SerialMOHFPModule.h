/* Device API of a match-on-host fingerprint module on a UART (also the
 * serial sensor-only and firmware-enrolled modules) with the SM4 secure
 * channel held in the serial adapter: device information (the record
 * fields are fixed: the host keeps the templates), channel start after the
 * line calibration, arming, SM2 signing, firmware clear, boot-loader
 * switch, serial number and the module's line speed. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_SERIALMOHFPMODULE_H
#define COSAPI_DEVICEAPI_DEVAPI_SERIALMOHFPMODULE_H

#include <memory>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModulePure.h"

class DevAPI_SerialMOHFPModule : public DevAPI_SerialMOHFPModulePure
{
public:
	DevAPI_SerialMOHFPModule(BaseAPIEx_SerialFPModule *transport, _COSAPI_COSTYPE costype);
	~DevAPI_SerialMOHFPModule() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet signWithSM2(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *signature, size_t *signatureLength) override;
	/* Trains the module's line, reads its identity, fills the feature decoder and stores
	 * the module's IV. Does not arm the channel. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	COSRet uninitdevice(void *handle, void *context) override;
	COSRet clearCOS(void *handle, void *context, ...) override;
	/* Reads the serial number bytes and their length. */
	COSRet writeSN(void *handle, void *context, ...) override;
	/* Changes the module's speed only; the host's line keeps its speed
	 * until it is reconnected. The other settings are not used. */
	COSRet switchSerialParameter(void *handle, void *context, uint32_t baudRate,
				     unsigned char flowControl, unsigned char dataBits,
				     unsigned char parity, unsigned char stopBits) override;
	/* A key arms the channel (wrapped for the module when it takes session
	 * keys, else locally); no key returns it to plain. */
	COSRet setCommCryptKey(void *handle, void *context, const unsigned char *key,
			       size_t length) override;
	/* Reads two unsigned longs (not used) and the int selector: only 1. */
	COSRet toLoader(void *handle, void *context, ...) override;

	COSRet clearUserCOS(void *handle, void *context);
	/* Written on the active channel; the module resets without answering. */
	COSRet fpModuleToLoader(void *handle, void *context);
	COSRet writeSN(void *handle, void *context, const unsigned char *data, size_t length);
	/* Sends the training pattern; the module's answer is not looked at. */
	COSRet calibrate_communication(void *handle, void *context);

	_COSAPI_COSTYPE costype() const { return costype_; }

private:
	std::unique_ptr<RecvParser_SModule> parser_;
	std::unique_ptr<COSFeature_FPModule> feature_;
	_COSAPI_COSTYPE costype_;
};

#endif
