/* The Bluetooth printer: its device API and its configuration API over one
 * Bluetooth adapter. */
#ifndef COSAPI_FACTORY_CORES_BLUETOOTHPRINTERCORE_H
#define COSAPI_FACTORY_CORES_BLUETOOTHPRINTERCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class BluetoothPrinterCore : public CommonCore
{
public:
	explicit BluetoothPrinterCore(_COSAPI_COSTYPE costype);
	~BluetoothPrinterCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getPrinterAPI(PrinterAPI **out) override;
};

#endif
