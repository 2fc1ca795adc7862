/* The Bluetooth keyboard: its device API over the Bluetooth adapter. */
#ifndef COSAPI_FACTORY_CORES_BLUETOOTHKEYBOARDCORE_H
#define COSAPI_FACTORY_CORES_BLUETOOTHKEYBOARDCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class BluetoothKeyboardCore : public CommonCore
{
public:
	explicit BluetoothKeyboardCore(_COSAPI_COSTYPE costype);
	~BluetoothKeyboardCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
