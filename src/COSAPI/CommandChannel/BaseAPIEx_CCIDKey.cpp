#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"

#include <vector>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CCIDKeyWire.h"
#include "COSAPI/CommandChannel/CmdProtocal_CCIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::ccidkeywire;
using Bytes = std::vector<unsigned char>;

namespace {

/* One transport exchange into reply; received is the reply length. A
 * transport that reports more than the buffer holds is not believed. */
COSRet exchange(DevHandle *device, _deviceContext &ctx, const unsigned char *request,
		size_t requestLength, const ReceiveBuffer::Lease &reply, size_t &received)
{
	received = reply.size();
	DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, request, requestLength, reply.data(),
					     &received);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	if (received > reply.size())
		return COS_RECEIVE_DATA_INVALID;
	return COS_OK;
}

/* SW1 and SW2 of a reply of at least two bytes. */
bool statusWord(const unsigned char *reply, size_t received, uint8_t &sw1, uint8_t &sw2)
{
	cosapi::ByteReader r(reply, received);
	return received >= kStatusWordLength && r.seek(received - kStatusWordLength) &&
	       r.u8(sw1) && r.u8(sw2);
}

} /* namespace */

BaseAPIEx_CCIDKey::BaseAPIEx_CCIDKey() : receive_(kExchangeBufferSize)
{
	protocal_ = std::make_unique<CmdProtocal_CCIDKey>();
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_CCIDKey::~BaseAPIEx_CCIDKey() = default;

COSRet BaseAPIEx_CCIDKey::resetReader(DevHandle *device, const _cosDeviceContext *context,
				      unsigned char *atr, size_t *atrLength)
{
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	/* A reset alone still needs somewhere for the transport to write the
	 * ATR length. */
	size_t ignored = 0;
	if (!atr && !atrLength)
		atrLength = &ignored;
	DeviceIoRet io = DeviceIo_Reset_Ex(device, &ctx, atr, atrLength);
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}

COSRet BaseAPIEx_CCIDKey::sendOutput(DevHandle *, const _cosDeviceContext *,
				     const CmdCryptParam *, const CmdControlParam *,
				     ProtocalParam_CCIDKey *, const CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_CCIDKey::sendInput(DevHandle *, const _cosDeviceContext *,
				    const CmdCryptParam *, const CmdControlParam *,
				    ProtocalParam_CCIDKey *, CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_CCIDKey::sendCommand(DevHandle *device, const _cosDeviceContext *context,
				      const CmdCryptParam *key, const CmdControlParam *,
				      ProtocalParam_CCIDKey *param, const CmdSet *request,
				      CmdSet *reply)
{
	if (!protocal_)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;

	/* APDUs carry PINs and keys: wiped when they go. */
	cosapi::crypto::SecretBytes wrapped;
	ret = protocal_->wrapBounded(key, param, request, kExchangeBufferSize, wrapped);
	if (ret != COS_OK)
		return ret;
	const size_t requestLength = wrapped.size();

	const ReceiveBuffer::Lease answer = receive_.lease();
	if (!answer.data())
		return COS_HOST_MEMORY;
	/* The transport takes a null request as a missing argument. */
	static const unsigned char kNothing = 0;
	size_t received = 0;
	ret = exchange(device, ctx, requestLength ? wrapped.data() : &kNothing, requestLength,
		       answer, received);
	if (ret != COS_OK)
		return ret;
	uint8_t sw1 = 0, sw2 = 0;
	if (!statusWord(answer.data(), received, sw1, sw2))
		return COS_RECEIVE_DATA_INVALID;

	if (sw1 == kSw1WrongLength && requestLength > 0) {
		/* The card names the Le it can serve; whatever it says to the
		 * second try goes up as it is. */
		wrapped[requestLength - 1] = sw2;
		ret = exchange(device, ctx, wrapped.data(), requestLength, answer, received);
		if (ret != COS_OK)
			return ret;
	} else if (sw1 == kSw1BytesAvailable) {
		Bytes joined;
		size_t partLength = 0;
		uint8_t le = sw2;
		for (size_t round = 0;; ++round) {
			if (round >= kMaxGetResponseRounds)
				return COS_RECEIVE_DATA_INVALID;
			const unsigned char getResponse[kGetResponseLength] = {
				kGetResponseHeader[0], kGetResponseHeader[1], kGetResponseHeader[2],
				kGetResponseHeader[3], le
			};
			ret = exchange(device, ctx, getResponse, sizeof(getResponse), answer,
				       partLength);
			if (ret != COS_OK)
				return ret;
			/* A reply without a status word cannot say whether more follows. */
			if (!statusWord(answer.data(), partLength, sw1, sw2))
				return COS_RECEIVE_DATA_INVALID;
			const size_t dataLength = partLength - kStatusWordLength;
			/* The joined reply, status word included, must fit one buffer. */
			if (joined.size() + dataLength + kStatusWordLength > kExchangeBufferSize)
				return COS_RECEIVE_DATA_INVALID;
			joined.insert(joined.end(), answer.data(), answer.data() + dataLength);
			if (sw1 != kSw1BytesAvailable)
				break;
			le = sw2;
		}
		joined.push_back(sw1);
		joined.push_back(sw2);
		return protocal_->unwrapCmd(key, param, joined.data(), joined.size(), reply);
	}
	return protocal_->unwrapCmd(key, param, answer.data(), received, reply);
}
