/*
 * Sends a caller's bytes through the HID key transport as one binary-stream request and copies the
 * reply back unmapped, with no status-word check. The report set-up follows the record: the legacy
 * key gets the legacy parameters, and every other record gets the standard ones.
 */
#include "COSAPI/DeviceAPI/Key/HIDKeyRawCommand.h"

#include <cstring>
#include <memory>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDLegacyKey.h"

namespace cosapi {
namespace hidkeydev {

COSRet rawCommand(BaseAPIEx_HIDKey *transport, HIDKeyApduLink::Record record, void *handle,
		  const _cosDeviceContext *context, const unsigned char *command, size_t length,
		  unsigned char *output, size_t *outputLength)
{
	if (!transport || !command || !outputLength)
		return COS_BASEAPI_INVALID;
	std::unique_ptr<ProtocalParam_HIDKey> param;
	if (record == HIDKeyApduLink::Record::LegacyKey)
		param = std::make_unique<ProtocalParam_HIDLegacyKey>();
	else
		param = std::make_unique<ProtocalParam_HIDKey>();
	CmdSet_BinStream request;
	COSRet ret = request.compose(command, length);
	if (ret != COS_OK)
		return ret;
	CmdSet_BinStream reply;
	ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ret = transport->sendCommand(static_cast<DevHandle *>(handle), context, nullptr, nullptr,
				     param.get(), &request, &reply);
	if (ret != COS_OK)
		return ret;
	// The length is known only after the exchange, so a length query still sends the command once.
	const size_t n = reply.getResponseLength();
	if (!output) {
		*outputLength = n;
		return COS_OK;
	}
	if (*outputLength < n)
		return COS_BUFFER_TOO_SMALL;
	// A zero-length reply skips the copy and reports 0.
	if (n)
		std::memcpy(output, reply.getResponseData(), n);
	*outputLength = n;
	return COS_OK;
}

} /* namespace hidkeydev */
} /* namespace cosapi */
