/*
 * Drives the HID multi-card reader. Power-on, power-off and APDU all go through exchange. It
 * frames a reader packet from the command, the slot's low byte and a zero byte, then sends it over
 * the HID transport with its active crypt parameter. It maps the reply status word through the SKF
 * parser and hands out the reply data by the shared copy rule. The public methods check transport,
 * parser and arguments first, because exchange uses both without checking. Resets are
 * NOT_SUPPORTED.
 */
#include "COSAPI/DeviceAPI/ReaderAPI_HIDMultiCard.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_Reader.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/DeviceAPI/HIDMultiCardWire.h"
#include "COSAPI/DeviceAPI/RawExchangeArgs.h"

using namespace cosapi::multicard;

ReaderAPI_HIDMultiCard::ReaderAPI_HIDMultiCard(BaseAPIEx_HIDKey *transport)
	: transport_(transport), parser_(std::make_unique<RecvParser_SKF>())
{
}

ReaderAPI_HIDMultiCard::~ReaderAPI_HIDMultiCard() = default;

COSRet ReaderAPI_HIDMultiCard::exchange(void *handle, void *context, uint8_t command,
					uint64_t slot, const unsigned char *data, size_t length,
					unsigned char *out, size_t *outLength)
{
	CmdSet_Reader request;
	CmdSet_Reader reply;
	// Only the low byte of the slot is sent, so slot 0x102 addresses slot 2.
	COSRet ret = request.compose(command, static_cast<unsigned char>(slot & 0xFF), 0x00, data,
				     length);
	// The reply is cleared only if composing succeeded; either failure returns before sending.
	if (ret == COS_OK)
		ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ProtocalParam_HIDKey param;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context),
				      transport_->getActiveCryptParam(), nullptr, &param, &request,
				      &reply);
	if (ret != COS_OK)
		return ret;
	// A failing status word returns here, before any data is copied, so outLength stays as given.
	ret = parser_->receiveData2COSRet(reply.getStatusWord());
	// Power-off passes a null outLength, so whatever data its reply carries is dropped.
	if (ret != COS_OK || !outLength)
		return ret;
	return cosapi::rawdev::handOut(reply, out, outLength);
}

COSRet ReaderAPI_HIDMultiCard::powerOn(void *handle, void *context, uint64_t slot,
				       unsigned char *atr, size_t *length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	// length is required; a null atr still works and gets only the answer's length from handOut.
	if (!length)
		return COS_ARGUMENTBAD;
	return exchange(handle, context, kPowerOn, slot, nullptr, 0, atr, length);
}

COSRet ReaderAPI_HIDMultiCard::powerOff(void *handle, void *context, uint64_t slot)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return exchange(handle, context, kPowerOff, slot, nullptr, 0, nullptr, nullptr);
}

COSRet ReaderAPI_HIDMultiCard::sendAPDU(void *handle, void *context, uint64_t slot,
					const unsigned char *apdu, size_t length,
					unsigned char *reply, size_t *replyLength)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	// An empty APDU is refused along with null pointers; a null reply buffer is allowed and yields
	// only the length.
	if (!apdu || !replyLength || !length)
		return COS_ARGUMENTBAD;
	/* One length byte: a longer APDU would be cut. */
	if (length > kMaxApduLength)
		return COS_DATA_LEN_ERROR;
	return exchange(handle, context, kSendApdu, slot, apdu, length, reply, replyLength);
}

COSRet ReaderAPI_HIDMultiCard::warmReset(void *, void *, uint64_t, unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet ReaderAPI_HIDMultiCard::coldReset(void *, void *, uint64_t, unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}
