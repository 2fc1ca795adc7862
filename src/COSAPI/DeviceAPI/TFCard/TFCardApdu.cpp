/*
 * Sends one card command and turns its outcome into a COSRet: the request is composed with class
 * kCla, the caller's reply is cleared, both go through the transport's sendCommand, and the
 * reply's status word is mapped last.
 */
#include "COSAPI/DeviceAPI/TFCard/TFCardApdu.h"

#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/DeviceAPI/TFCard/TFCardWire.h"

namespace cosapi {
namespace tfcard {

COSRet exchangeApdu(BaseAPIEx_CCore &transport, void *handle, void *context,
		    const CmdCryptParam *key, unsigned char ins, unsigned char p1, unsigned char p2,
		    const unsigned char *body, size_t length, CmdSet_UKeyEx &reply)
{
	CmdSet_UKeyEx request;
	// A zero length passes a null body, whatever body points to.
	COSRet ret = request.compose(kCla, ins, p1, p2, length ? body : nullptr, length);
	if (ret == COS_OK)
		ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ProtocalParam_CCore param;
	ret = transport.sendCommand(static_cast<DevHandle *>(handle),
				    static_cast<const _cosDeviceContext *>(context), key, nullptr,
				    &param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	return RecvParser_SKF::receiveData2COSRet(reply.getStatusWord());
}

} /* namespace tfcard */
} /* namespace cosapi */
