#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"

#include <vector>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CCoreWire.h"
#include "COSAPI/CommandChannel/CmdProtocal_CCore.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using cosapi::ccorewire::kExchangeBufferSize;
/* Requests carry PINs and imported keys, replies decrypted data: both
 * buffers are wiped when they go. */
using Bytes = cosapi::crypto::SecretBytes;

BaseAPIEx_CCore::BaseAPIEx_CCore()
{
	protocal_ = std::make_unique<CmdProtocal_CCore>();
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_CCore::~BaseAPIEx_CCore() = default;

COSRet BaseAPIEx_CCore::sendOutput(DevHandle *, const _cosDeviceContext *, const CmdCryptParam *,
				   const CmdControlParam *, ProtocalParam_CCore *, const CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_CCore::sendInput(DevHandle *, const _cosDeviceContext *, const CmdCryptParam *,
				  const CmdControlParam *, ProtocalParam_CCore *, CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_CCore::sendCommand(DevHandle *device, const _cosDeviceContext *context,
				    const CmdCryptParam *key, const CmdControlParam *,
				    ProtocalParam_CCore *param, const CmdSet *request,
				    CmdSet *reply)
{
	if (!protocal_)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;

	Bytes wrapped(kExchangeBufferSize);
	size_t requestLength = wrapped.size();
	ret = protocal_->wrapCmd(key, param, request, wrapped.data(), &requestLength);
	if (ret != COS_OK)
		return ret;

	Bytes answer(kExchangeBufferSize);
	size_t received = answer.size();
	DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, wrapped.data(), requestLength,
					     answer.data(), &received);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	/* A transport that claims more than the buffer holds is not believed. */
	if (received > answer.size())
		return COS_RECEIVE_DATA_INVALID;
	return protocal_->unwrapCmd(key, param, answer.data(), received, reply);
}
