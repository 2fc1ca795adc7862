/*
 * Core for the Bluetooth printer: one Bluetooth adapter is shared by a device API and a printer
 * API, which the factory's slot order builds in that order.
 */
#include "COSAPI/Factory/Cores/BluetoothPrinterCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_Bluetooth.h"
#include "COSAPI/DeviceAPI/Bluetooth/DevAPI_BluetoothPrinter.h"
#include "COSAPI/DeviceAPI/Bluetooth/PrinterAPI_BluetoothPrinter.h"

BluetoothPrinterCore::BluetoothPrinterCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

BluetoothPrinterCore::~BluetoothPrinterCore() = default;

CommonCore *BluetoothPrinterCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new BluetoothPrinterCore(costype);
}

COSRet BluetoothPrinterCore::getUserBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_Bluetooth();
	return COS_OK;
}

COSRet BluetoothPrinterCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_Bluetooth, DevAPI_BluetoothPrinter>(out);
}

// This uses the same adapter as the device API, because getBaseAPI returns the cached one.
COSRet BluetoothPrinterCore::getPrinterAPI(PrinterAPI **out)
{
	return makeAPI<BaseAPIEx_Bluetooth, PrinterAPI_BluetoothPrinter>(out);
}
