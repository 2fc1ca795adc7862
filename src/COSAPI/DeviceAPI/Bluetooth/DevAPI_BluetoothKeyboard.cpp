/*
 * Constructs the keyboard device API on the shared Bluetooth body with the given transport.
 */
#include "COSAPI/DeviceAPI/Bluetooth/DevAPI_BluetoothKeyboard.h"

DevAPI_BluetoothKeyboard::DevAPI_BluetoothKeyboard(BaseAPIEx_Bluetooth *transport)
	: BluetoothDevAPI(transport)
{
}

DevAPI_BluetoothKeyboard::~DevAPI_BluetoothKeyboard() = default;
