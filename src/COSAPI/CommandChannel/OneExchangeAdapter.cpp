#include "COSAPI/CommandChannel/OneExchangeAdapter.h"

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CCoreWire.h"
#include "COSAPI/CommandChannel/CmdProtocal.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using cosapi::ccorewire::kExchangeBufferSize;
/* Requests carry PINs and imported keys, replies decrypted data: both
 * buffers are wiped when they go. */
using Bytes = cosapi::crypto::SecretBytes;

namespace cosapi {
namespace channel {

COSRet exchangeOnce(CmdProtocal *framing, DevHandle *device, const _cosDeviceContext *context,
		    const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		    CmdSet *reply)
{
	if (!framing)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = BaseAPIEx::init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;

	Bytes wrapped(kExchangeBufferSize);
	size_t requestLength = wrapped.size();
	ret = framing->wrapCmd(key, param, request, wrapped.data(), &requestLength);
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
	return framing->unwrapCmd(key, param, answer.data(), received, reply);
}

} /* namespace channel */
} /* namespace cosapi */
