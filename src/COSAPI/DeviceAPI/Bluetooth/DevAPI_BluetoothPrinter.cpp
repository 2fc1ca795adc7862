/*
 * Constructs the printer device API on the shared Bluetooth body with the given transport.
 */
#include "COSAPI/DeviceAPI/Bluetooth/DevAPI_BluetoothPrinter.h"

DevAPI_BluetoothPrinter::DevAPI_BluetoothPrinter(BaseAPIEx_Bluetooth *transport)
	: BluetoothDevAPI(transport)
{
}

DevAPI_BluetoothPrinter::~DevAPI_BluetoothPrinter() = default;
