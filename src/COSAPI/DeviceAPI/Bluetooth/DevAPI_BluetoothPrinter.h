/* Device API of the Bluetooth printer: the Bluetooth device API body as it
 * stands. */
#ifndef COSAPI_DEVICEAPI_BLUETOOTH_DEVAPI_BLUETOOTHPRINTER_H
#define COSAPI_DEVICEAPI_BLUETOOTH_DEVAPI_BLUETOOTHPRINTER_H

#include "COSAPI/DeviceAPI/Bluetooth/BluetoothDevAPI.h"

class DevAPI_BluetoothPrinter : public BluetoothDevAPI
{
public:
	explicit DevAPI_BluetoothPrinter(BaseAPIEx_Bluetooth *transport);
	~DevAPI_BluetoothPrinter() override;
};

#endif
