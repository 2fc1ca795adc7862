/* Configuration API of the Bluetooth printer: the configuration text goes
 * out as one module command; the printer's configuration cannot be read. */
#ifndef COSAPI_DEVICEAPI_BLUETOOTH_PRINTERAPI_BLUETOOTHPRINTER_H
#define COSAPI_DEVICEAPI_BLUETOOTH_PRINTERAPI_BLUETOOTHPRINTER_H

#include "COSAPI/API/PrinterAPI.h"

class BaseAPIEx_Bluetooth;

class PrinterAPI_BluetoothPrinter : public PrinterAPI
{
public:
	explicit PrinterAPI_BluetoothPrinter(BaseAPIEx_Bluetooth *transport);
	~PrinterAPI_BluetoothPrinter() override;

	/* The text without its NUL is the data of the module command; an empty
	 * one is ARGUMENTBAD with nothing sent. The reply's status byte is
	 * mapped as a module status. */
	COSRet setPrinterConfig(void *handle, void *context, const char *config) override;
	/* NOT_SUPPORTED. */
	COSRet getPrinterConfig(void *handle, void *context, char *config, size_t length) override;

private:
	BaseAPIEx_Bluetooth *transport_;
};

#endif
