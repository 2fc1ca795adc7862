/* Transport adapter of the Bluetooth keyboard and printer: the exchange of
 * the secure-element adapter over the Bluetooth framing. The built-in
 * Bluetooth device kinds refuse every operation; the bytes travel over a
 * device kind that the application registers under their codes. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_BLUETOOTH_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_BLUETOOTH_H

#include "COSAPI/CommandChannel/OneExchangeAdapter.h"

class CmdProtocal_Bluetooth;
class ProtocalParam_Bluetooth;

class BaseAPIEx_Bluetooth
	: public OneExchangeAdapter<CmdProtocal_Bluetooth, ProtocalParam_Bluetooth>
{
public:
	BaseAPIEx_Bluetooth();
	~BaseAPIEx_Bluetooth() override;
};

#endif
