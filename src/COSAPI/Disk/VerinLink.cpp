/*
 * Sends one VERIN module frame through the HID-key adapter and maps the status word that ends the
 * reply into a COSRet.
 */
#include "COSAPI/Disk/VerinLink.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/Disk/VerinReply.h"

COSRet VerinLink::exchange(void *handle, void *context, const uint8_t *frame, size_t length,
			   Bytes *reply) const
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_BinStream request;
	CmdSet_BinStream answer;
	COSRet ret = request.compose(frame, length);
	if (ret != COS_OK)
		return ret;
	// A failure to reset the answer stream ends the exchange before anything is sent to the
	// device.
	if ((ret = answer.resetInData()) != COS_OK)
		return ret;
	ProtocalParam_HIDKey param;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context), nullptr, nullptr,
				      &param, &request, &answer);
	if (ret != COS_OK)
		return ret;
	const uint8_t *data = answer.getResponseData();
	// A null response counts as length 0, which statusWord rejects as DATA_LEN_ERROR rather than
	// reading from it.
	const size_t size = data ? answer.getResponseLength() : 0;
	uint16_t status = 0;
	if ((ret = VerinReply::statusWord(data, size, status)) != COS_OK)
		return ret;
	// The reply is copied before the status word is mapped, so the caller receives it even when
	// the result is an error.
	if (reply)
		reply->assign(data, data + size);
	return RecvParser_SKF::receiveData2COSRet(status);
}
