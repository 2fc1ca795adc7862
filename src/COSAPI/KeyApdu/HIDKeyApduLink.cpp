/*
 * Sends one key APDU through the HID key transport, building a fresh framing parameter of the
 * configured record kind for every exchange.
 */
#include "COSAPI/KeyApdu/HIDKeyApduLink.h"

#include <memory>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSetApdu.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDLegacyKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDSKFKey.h"

HIDKeyApduLink::HIDKeyApduLink(BaseAPIEx_HIDKey *transport, Record record)
	: transport_(transport), record_(record)
{
}

HIDKeyApduLink::~HIDKeyApduLink() = default;

COSRet HIDKeyApduLink::send(void *handle, const _cosDeviceContext *context, bool channel,
			    const CmdSetApdu &request, CmdSetApdu &reply)
{
	// A link made without a transport fails before any framing is built.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	std::unique_ptr<ProtocalParam_HIDKey> param;
	switch (record_) {
	case Record::SKFKey:
		param = std::make_unique<ProtocalParam_HIDSKFKey>();
		break;
	case Record::LegacyKey:
		param = std::make_unique<ProtocalParam_HIDLegacyKey>();
		break;
	// Record::Key uses the base parameter.
	default:
		param = std::make_unique<ProtocalParam_HIDKey>();
		break;
	}
	// With channel set, the transport's active crypt parameter goes along; otherwise none is
	// passed.
	const CmdCryptParam *key = channel ? transport_->getActiveCryptParam() : nullptr;
	return transport_->sendCommand(static_cast<DevHandle *>(handle), context, key, nullptr,
				       param.get(), &request, &reply);
}
