/* Device API of the Bluetooth keyboard: the Bluetooth device API body as it
 * stands. */
#ifndef COSAPI_DEVICEAPI_BLUETOOTH_DEVAPI_BLUETOOTHKEYBOARD_H
#define COSAPI_DEVICEAPI_BLUETOOTH_DEVAPI_BLUETOOTHKEYBOARD_H

#include "COSAPI/DeviceAPI/Bluetooth/BluetoothDevAPI.h"

class DevAPI_BluetoothKeyboard : public BluetoothDevAPI
{
public:
	explicit DevAPI_BluetoothKeyboard(BaseAPIEx_Bluetooth *transport);
	~DevAPI_BluetoothKeyboard() override;
};

#endif
