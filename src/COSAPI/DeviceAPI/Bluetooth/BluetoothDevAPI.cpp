/*
 * Implements the Bluetooth device API body: it reports no device information, opens the link
 * through the transport, and forwards ready command bytes. The variadic sendCommand unpacks its
 * arguments and calls the typed one. The typed one pairs them with empty bin-stream sets and a
 * default Bluetooth record and leaves the exchange to the loader's raw-exchange helper.
 */
#include "COSAPI/DeviceAPI/Bluetooth/BluetoothDevAPI.h"

#include <cstdarg>

#include "COSAPI/CommandChannel/BaseAPIEx_Bluetooth.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_Bluetooth.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"

BluetoothDevAPI::BluetoothDevAPI(BaseAPIEx_Bluetooth *transport) : transport_(transport)
{
}

BluetoothDevAPI::~BluetoothDevAPI() = default;

COSRet BluetoothDevAPI::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet BluetoothDevAPI::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BluetoothDevAPI::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	// A null transport is BASEAPI_INVALID before the path is looked at.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet BluetoothDevAPI::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// va_list carries no types, so callers must pass exactly the four documented arguments, and
	// va_end runs before the typed call.
	const auto a = cosapi::loader::RawCommandArgs::read(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.out, a.outLength);
}

COSRet BluetoothDevAPI::sendCommand(void *handle, void *context, const unsigned char *command,
				    size_t length, unsigned char *reply, size_t *replyLength)
{
	cosapi::loader::RawCommandArgs args;
	args.data = command;
	args.length = length;
	args.out = reply;
	args.outLength = replyLength;
	// The sets start empty; rawExchangeOn receives both along with args and the record, and its
	// result is returned unchanged.
	CmdSet_BinStream request;
	CmdSet_BinStream response;
	ProtocalParam_Bluetooth param;
	return cosapi::loader::rawExchangeOn(transport_, &param, handle, context, request, response,
					     args);
}
