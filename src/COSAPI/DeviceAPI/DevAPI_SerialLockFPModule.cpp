/*
 * Adds a UART-speed command and raw pass-through to the shared lock-module API for the first
 * lock-type fingerprint module. The shared template is instantiated here for the serial lock
 * types. Each command is a lock packet sent through the shared helpers, with a transport reached
 * through the base's transport().
 */
#include "COSAPI/DeviceAPI/DevAPI_SerialLockFPModule.h"

#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "COSAPI/DeviceAPI/LockModuleAPIImpl.h"
#include "COSAPI/DeviceAPI/LockModuleRawCommand.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRawExchange.h"
#include "COSAPI/DeviceAPI/Loader/TimedContext.h"

using namespace cosapi::lockdev;
using cosapi::loader::RawCommandArgs;
using cosapi::loader::timedContext;

template class cosapi::lockdev::LockModuleAPI<BaseAPIEx_SerialLockFPModule, ProtocalParam_SerialLockFPModule>;

DevAPI_SerialLockFPModule::DevAPI_SerialLockFPModule(BaseAPIEx_SerialLockFPModule *transport)
	: LockModuleAPI(transport)
{
}

DevAPI_SerialLockFPModule::~DevAPI_SerialLockFPModule() = default;

COSRet DevAPI_SerialLockFPModule::switchSerialParameter(void *handle, void *context,
							 uint32_t baudRate, unsigned char,
							 unsigned char, unsigned char, unsigned char)
{
	if (!transport())
		return COS_BASEAPI_INVALID;
	// Rates outside the range are refused before any I/O. Flow control, data bits, parity and stop
	// bits are ignored.
	if (baudRate < kLowestSpeed || baudRate > kHighestSpeed)
		return COS_ARGUMENTBAD;
	_cosDeviceContext local;
	// The speed command runs in a local context that carries its own time-out.
	COSRet ret = timedContext(context, kSpeedTimeoutMs, local);
	if (ret != COS_OK)
		return ret;
	// Two data bytes: the UART-speed parameter id, then the rate divided by kSpeedUnit. The
	// integer division drops any remainder, and the cast keeps only the low 8 bits.
	const unsigned char data[2] = { kParameterUartSpeed,
					static_cast<unsigned char>(baudRate / kSpeedUnit) };
	ProtocalParam_SerialLockFPModule param;
	CmdSet_LockModule reply;
	return lockCommand(transport(), &param, handle, &local, kCodeSetSystemParameter, data,
			   sizeof(data), reply);
}

COSRet DevAPI_SerialLockFPModule::sendCommand(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	// A typed null pointer selects the helper for this transport's parameter type and sends
	// without a protocol parameter. The caller's context is passed as given.
	ProtocalParam_SerialLockFPModule *none = nullptr;
	return lockRawCommand(transport(), none, handle, context,
			      COSAPI_CMDSET_BINARY, COSAPI_CMDSET_BINARY, args);
}

COSRet DevAPI_SerialLockFPModule::sendCommandEx(void *handle, void *context,
						 _COSAPI_CMDSET_TYPE type, ...)
{
	va_list list;
	va_start(list, type);
	const RawCommandArgs args = RawCommandArgs::read(list);
	va_end(list);
	ProtocalParam_SerialLockFPModule *none = nullptr;
	return lockRawCommand(transport(), none, handle, context,
			      COSAPI_CMDSET_BINARY, type, args);
}
