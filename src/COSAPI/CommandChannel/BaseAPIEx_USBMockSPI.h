/* Transport adapter of the USB-to-SPI bridge: write and read phases only,
 * each one transfer on the vendor-class USB interface. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_USBMOCKSPI_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_USBMOCKSPI_H

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/ReceiveBuffer.h"

class CmdControlParam;
class CmdCryptParam;
class CmdSet;
class ProtocalParam_USBMockSPI;
struct DevHandle;

class BaseAPIEx_USBMockSPI : public BaseAPIEx
{
public:
	BaseAPIEx_USBMockSPI();
	~BaseAPIEx_USBMockSPI() override;

	/* Key, control and record are not read. Missing set: ARGUMENTBAD. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  const ProtocalParam_USBMockSPI *param, const CmdSet *request);
	/* One read of up to one work buffer: status byte, then reply data. */
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 const ProtocalParam_USBMockSPI *param, CmdSet *reply);
	/* Not offered: NOT_SUPPORTED without touching the device. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   const ProtocalParam_USBMockSPI *param, const CmdSet *request,
			   CmdSet *reply);

private:
	/* Replies land here. */
	ReceiveBuffer receive_;
};

#endif
