#include "COSAPI/CommandChannel/OneExchangeAdapter.h"

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using cosapi::ccorewire::kExchangeBufferSize;

namespace cosapi {
namespace channel {

COSRet exchangeOnce(CmdProtocal *framing, ReceiveBuffer &receive, DevHandle *device,
		    const _cosDeviceContext *context, const CmdCryptParam *key,
		    ProtocalParam *param, const CmdSet *request, CmdSet *reply)
{
	if (!framing)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = BaseAPIEx::init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;

	/* Requests carry PINs and imported keys: wiped when they go. */
	cosapi::crypto::SecretBytes wrapped;
	ret = framing->wrapBounded(key, param, request, kExchangeBufferSize, wrapped);
	if (ret != COS_OK)
		return ret;

	const ReceiveBuffer::Lease answer = receive.lease();
	if (!answer.data())
		return COS_HOST_MEMORY;
	/* An empty request still goes out as one (a raw stream of nothing); the
	 * transport takes a null pointer as a missing argument. */
	static const unsigned char kNothing = 0;
	size_t received = answer.size();
	DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, wrapped.empty() ? &kNothing : wrapped.data(),
					     wrapped.size(), answer.data(), &received);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	/* A transport that claims more than the buffer holds is not believed. */
	if (received > answer.size())
		return COS_RECEIVE_DATA_INVALID;
	return framing->unwrapCmd(key, param, answer.data(), received, reply);
}

} /* namespace channel */
} /* namespace cosapi */
