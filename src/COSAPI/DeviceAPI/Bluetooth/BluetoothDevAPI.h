/* The device API body of the Bluetooth keyboard and printer: connection
 * set-up, no device information, and a pass-through of ready command bytes
 * that travel without a module frame. */
#ifndef COSAPI_DEVICEAPI_BLUETOOTH_BLUETOOTHDEVAPI_H
#define COSAPI_DEVICEAPI_BLUETOOTH_BLUETOOTHDEVAPI_H

#include "COSAPI/API/DevAPI.h"

class BaseAPIEx_Bluetooth;

class BluetoothDevAPI : public DevAPI
{
public:
	~BluetoothDevAPI() override;

	/* Mask 0. */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* NOT_SUPPORTED whatever is asked, even nothing. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Reads: command, length, reply, reply length (in/out). */
	COSRet sendCommand(void *handle, void *context, ...) override;

	/* The device's whole reply. No transport, command or reply length:
	 * BASEAPI_INVALID; a null reply gets the length only. */
	COSRet sendCommand(void *handle, void *context, const unsigned char *command,
			   size_t length, unsigned char *reply, size_t *replyLength);

protected:
	explicit BluetoothDevAPI(BaseAPIEx_Bluetooth *transport);

private:
	BaseAPIEx_Bluetooth *transport_;
};

#endif
