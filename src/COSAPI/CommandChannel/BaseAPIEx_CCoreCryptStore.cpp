/*
 * Carries crypt-store commands through the device context alone. sendCommand turns the caller's
 * context into a device context and makes one DeviceIo call with no outgoing or incoming buffer.
 * The key, control and protocol records and both command sets are ignored, and the two phase
 * methods refuse every call.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_CCoreCryptStore.h"

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_CCoreCryptStore.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

BaseAPIEx_CCoreCryptStore::BaseAPIEx_CCoreCryptStore()
{
	protocal_ = std::make_unique<CmdProtocal_CCoreCryptStore>();
}

BaseAPIEx_CCoreCryptStore::~BaseAPIEx_CCoreCryptStore() = default;

COSRet BaseAPIEx_CCoreCryptStore::sendOutput(DevHandle *, const _cosDeviceContext *,
					     const CmdCryptParam *, const CmdControlParam *,
					     ProtocalParam_CCoreCryptStore *, const CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_CCoreCryptStore::sendInput(DevHandle *, const _cosDeviceContext *,
					    const CmdCryptParam *, const CmdControlParam *,
					    ProtocalParam_CCoreCryptStore *, CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_CCoreCryptStore::sendCommand(DevHandle *device, const _cosDeviceContext *context,
					      const CmdCryptParam *, const CmdControlParam *,
					      ProtocalParam_CCoreCryptStore *, const CmdSet *,
					      CmdSet *)
{
	_deviceContext ctx;
	// A context that init_devctx refuses ends the command before any I/O is made.
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0, nullptr, nullptr);
	// Any DeviceIo failure is mapped through COSCommon into a COSRet.
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}
