/* Device API of a match-on-chip fingerprint module attached as a USB HID
 * device, without module commands: it sets up the HID adapter's named lock
 * and passes raw commands. It reports no device information. The subclass
 * DevAPI_HIDMOCFPModule holds the module commands and the secure channel.
 *
 * The adapter belongs to the connection, not to this object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_HIDMOCFPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_HIDMOCFPMODULEPURE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"

class BaseAPIEx_HIDKey;
class ProtocalParam_HIDKey;

class DevAPI_HIDMOCFPModulePure : public DevAPI
{
public:
	explicit DevAPI_HIDMOCFPModulePure(BaseAPIEx_HIDKey *transport);
	~DevAPI_HIDMOCFPModulePure() override;

	/* Mask 0. */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* NOT_SUPPORTED whatever is asked. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Sets up the adapter's named lock for the device path; sends nothing. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Read request, length, reply, reply length in/out; see the typed form. */
	COSRet sendCommand(void *handle, void *context, ...) override;
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type, ...) override;

	/* data: a ready module frame (header and body); the framing adds the
	 * CRC. The reply frame (less its CRC) is returned unmapped. A null
	 * output asks for the length. */
	COSRet sendCommand(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *output, size_t *outputLength);
	/* type 1: a ready module frame as above; 2: raw bytes. */
	COSRet sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
			     const unsigned char *data, size_t length, unsigned char *output,
			     size_t *outputLength);

	/* The framing record of every exchange of this family. */
	static void fillProtocolRecord(ProtocalParam_HIDKey &param);

protected:
	BaseAPIEx_HIDKey *transport_;
	HIDModuleLink link_;
};

#endif
