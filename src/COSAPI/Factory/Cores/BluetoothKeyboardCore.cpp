/*
 * Core for the Bluetooth keyboard: the factory builds one Bluetooth adapter and then a device API
 * over it, and every other slot stays null.
 */
#include "COSAPI/Factory/Cores/BluetoothKeyboardCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_Bluetooth.h"
#include "COSAPI/DeviceAPI/Bluetooth/DevAPI_BluetoothKeyboard.h"

BluetoothKeyboardCore::BluetoothKeyboardCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

BluetoothKeyboardCore::~BluetoothKeyboardCore() = default;

CommonCore *BluetoothKeyboardCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new BluetoothKeyboardCore(costype);
}

COSRet BluetoothKeyboardCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_Bluetooth();
	return COS_OK;
}

COSRet BluetoothKeyboardCore::getDevAPI(DevAPI **out)
{
	// makeAPI fetches the cached adapter and downcasts it to BaseAPIEx_Bluetooth, the class that
	// getUserBaseAPI creates.
	return makeAPI<BaseAPIEx_Bluetooth, DevAPI_BluetoothKeyboard>(out);
}
