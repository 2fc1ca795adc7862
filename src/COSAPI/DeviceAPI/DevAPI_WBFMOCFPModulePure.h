/* Device API of a match-on-chip fingerprint module on the vendor-class USB
 * (WBF) transport, for the operations that need no channel key: device
 * information, LED, autosuspend, boot-loader switch, firmware clear and raw
 * commands. DevAPI_WBFMOCFPModule adds the secure channel.
 *
 * The transport adapter belongs to the connection, not to this object (the
 * connection may destroy it first); the status parser and the feature
 * decoder are this object's own. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFMOCFPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFMOCFPMODULEPURE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"
#include "COSAPI/DeviceAPI/FPModuleDevSteps.h"

class BaseAPIEx_WBFKey;

class DevAPI_WBFMOCFPModulePure : public DevAPI
{
public:
	/* The _COSAPI_DevInfo request flags this family fills. */
	static constexpr uint32_t kSupportedDevInfo = 0x369818;

	/* The boot-loader switch waits for the module's reply. */
	explicit DevAPI_WBFMOCFPModulePure(BaseAPIEx_WBFKey *transport);
	/* expectReply 0: the switch is written and no reply is read. */
	DevAPI_WBFMOCFPModulePure(BaseAPIEx_WBFKey *transport, unsigned char expectReply);
	~DevAPI_WBFMOCFPModulePure() override;

	COSRet getSupportedDevInfo(uint32_t *mask) override;
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Reads nothing further: clears the user firmware. */
	COSRet clearCOS(void *handle, void *context, ...) override;
	/* Reads two unsigned longs (not used) and the int selector: 1 or 3. */
	COSRet toLoader(void *handle, void *context, ...) override;
	/* Read request, length, reply, reply length in/out; see the typed form. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;
	/* Asks the transport to close the device after idleMs without traffic. */
	COSRet setUSBSelectiveSuspend(void *handle, void *context, uint64_t idleMs) override;
	/* state 1 on, 0 off, anything else nothing; first is not used. */
	COSRet controlLED(void *handle, void *context, uint32_t first, uint32_t state) override;

	COSRet clearUserCOS(void *handle, void *context);
	COSRet fpModuleToLoader(void *handle, void *context);
	COSRet fpModuleToLoader_v2(void *handle, void *context);
	/* data: a ready module frame (header and body); the framing adds the
	 * CRC. The reply frame (less its CRC) is returned unmapped. A null
	 * output asks for the length. */
	COSRet sendCommand(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *output, size_t *outputLength);
	/* type 1: a ready module frame as above; 2: raw bytes in the tagged frame. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
			     const unsigned char *data, size_t length, unsigned char *output,
			     size_t *outputLength);

	unsigned char expectReply() const { return expectReply_; }

protected:
	using Channel = FPModuleDevSteps::Channel;

	/* The module command steps over this object's adapter and parser. */
	FPModuleDevSteps steps() { return FPModuleDevSteps(link_, parser_.get()); }
	/* What this family reports, read with the given mask. */
	FPModuleDevSteps::InfoPlan infoPlan(uint32_t mask) const;

	/* The output rule: a null output asks for the length; a short one is
	 * BUFFER_TOO_SMALL with the length left as it was. */
	static COSRet copyOut(const unsigned char *data, size_t length, unsigned char *output,
			      size_t *outputLength);

	/* A private copy of the caller's context with the device time-out. */
	static _cosDeviceContext deviceContext(const void *context);

	BaseAPIEx_WBFKey *transport_;
	WBFModuleLink link_;
	std::unique_ptr<RecvParser_SModule> parser_;
	std::unique_ptr<COSFeature_FPModule> feature_;
	unsigned char expectReply_;

private:
	COSRet switchToLoader(void *handle, void *context, const unsigned char *argument);
};

#endif
