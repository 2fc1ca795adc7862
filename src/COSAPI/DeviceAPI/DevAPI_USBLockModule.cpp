/*
 * Sends raw commands to the USB lock module through lockRawCommand, framed as lock packets, and
 * holds the one explicit instantiation of LockModuleAPI for this transport pair.
 */
#include "COSAPI/DeviceAPI/DevAPI_USBLockModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/DeviceAPI/LockModuleAPIImpl.h"
#include "COSAPI/DeviceAPI/LockModuleRawCommand.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"

using namespace cosapi::lockdev;
using cosapi::loader::RawCommandArgs;

// Pairs with the extern template in the header, which stops other files from instantiating this
// specialisation themselves.
template class cosapi::lockdev::LockModuleAPI<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;

DevAPI_USBLockModule::DevAPI_USBLockModule(BaseAPIEx_WBFKey *transport)
	: LockModuleAPI(transport)
{
}

DevAPI_USBLockModule::~DevAPI_USBLockModule() = default;

COSRet DevAPI_USBLockModule::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_WBFKey param;
	// Both the framing type and the command type are fixed to lock packets here; sendCommandEx
	// lets the caller choose only the second.
	return lockRawCommand(transport(), &param, handle, context, COSAPI_CMDSET_LOCKPACKET,
			      COSAPI_CMDSET_LOCKPACKET, args);
}

COSRet DevAPI_USBLockModule::sendCommandEx(void *handle, void *context, _COSAPI_CMDSET_TYPE type,
					    ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_WBFKey param;
	return lockRawCommand(transport(), &param, handle, context, COSAPI_CMDSET_LOCKPACKET,
			      type, args);
}
