/*
 * Sends the printer's configuration text as one module command over the Bluetooth transport and
 * turns the module's status byte into a COSRet; reading the configuration back is not supported.
 */
#include "COSAPI/DeviceAPI/Bluetooth/PrinterAPI_BluetoothPrinter.h"

#include <cstring>

#include "COSAPI/CommandChannel/BaseAPIEx_Bluetooth.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_Bluetooth.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/Bluetooth/BluetoothWire.h"

PrinterAPI_BluetoothPrinter::PrinterAPI_BluetoothPrinter(BaseAPIEx_Bluetooth *transport)
	: transport_(transport)
{
}

PrinterAPI_BluetoothPrinter::~PrinterAPI_BluetoothPrinter() = default;

COSRet PrinterAPI_BluetoothPrinter::setPrinterConfig(void *handle, void *context,
						     const char *config)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!config)
		return COS_ARGUMENTBAD;
	CmdSet_SModule request;
	// The text goes without its terminating null, so an empty string sends the command with no
	// parameters; a compose failure is returned as is.
	COSRet ret = request.compose(cosapi::btwire::kSetPrinterConfig,
				     reinterpret_cast<const unsigned char *>(config),
				     std::strlen(config));
	if (ret != COS_OK)
		return ret;
	/* Only the status byte is read: the reply needs no data room. */
	CmdSet_SModule reply;
	ProtocalParam_Bluetooth param;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context),
				      transport_->getCurrentCryptParam(), nullptr, &param, &request,
				      &reply);
	if (ret != COS_OK)
		return ret;
	// A transport error is returned first, and only a completed exchange has its status byte
	// translated.
	return RecvParser_SModule::receiveData2COSRet(reply.getStatus());
}

COSRet PrinterAPI_BluetoothPrinter::getPrinterConfig(void *, void *, char *, size_t)
{
	return COS_NOT_SUPPORTED;
}
