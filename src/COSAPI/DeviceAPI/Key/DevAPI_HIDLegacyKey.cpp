/*
 * Device API of the legacy HID key: the serial number as hex text, connect-time lock setup and raw
 * commands, all over HIDKeyApduLink with the LegacyKey record. The transport is borrowed, and
 * presence_ is a heap byte that is only tested for null. Unlike DevAPI_HIDKey, it offers no
 * challenge and no serial write, and it returns the serial as text rather than raw bytes.
 */
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDLegacyKey.h"

#include <cstdarg>
#include <new>
#include <vector>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/Key/HIDKeyRawCommand.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/KeyApdu/KeyWire.h"

using namespace cosapi::keywire;

namespace {

const _cosDeviceContext *ctxOf(void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

DevAPI_HIDLegacyKey::DevAPI_HIDLegacyKey(BaseAPIEx_HIDKey *transport)
	: transport_(transport), presence_(new (std::nothrow) unsigned char(0)),
	  link_(transport, HIDKeyApduLink::Record::LegacyKey)
{
}

DevAPI_HIDLegacyKey::~DevAPI_HIDLegacyKey() = default;

COSRet DevAPI_HIDLegacyKey::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_SERIALNUMBER;
	return COS_OK;
}

COSRet DevAPI_HIDLegacyKey::getDeviceInfo(void *handle, void *context, uint32_t flags,
					  _COSAPI_DevInfo *info)
{
	// infoRequestReady receives the transport, the presence byte, the flags and info, and must
	// pass before any APDU is sent.
	COSRet ret = infoRequestReady(transport_, presence_.get(), flags, info);
	if (ret != COS_OK)
		return ret;
	if (flags & COSAPI_DEVINFO_SERIALNUMBER) {
		std::vector<unsigned char> reply;
		ret = link_.transact(handle, ctxOf(context),
				     KeyApdu::le(kDevCla, kDevSerial, 0, 0, kDevSerialLe).shortForm(),
				     &reply);
		if (ret != COS_OK)
			return ret;
		// A short reply here is COS_UNKOWN, not the invalid-data code the other HID key API uses.
		if (reply.size() < kSerialReplyMin)
			return COS_UNKOWN;
		// On input this is the capacity of pbSerialNumber, which bounds the hex text written into
		// it.
		size_t textLength = sizeof(info->pbSerialNumber);
		// Each serial byte becomes two hex characters, so kSerialLength bytes need twice that
		// space in pbSerialNumber.
		const CommUtilRet converted = CommUtil_Hex2String(
			reply.data() + kSerialOffset, kSerialLength,
			reinterpret_cast<char *>(info->pbSerialNumber), &textLength, 1);
		// Conversion errors are turned into COSRet codes, and the serial field may hold partial
		// text when that happens.
		if (converted != COMMUTIL_OK)
			return COSCommon_CommUtilRetConvert(converted);
	}
	return COS_OK;
}

// Only sets up the inter-process lock; handle and context are not used.
COSRet DevAPI_HIDLegacyKey::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_HIDLegacyKey::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	// With no transport, this check passes even if the presence byte is missing, and rawCommand is
	// called with the null transport.
	if (!presence_ && transport_)
		return COS_RECVPARSER_INVALID;
	return cosapi::hidkeydev::rawCommand(transport_, HIDKeyApduLink::Record::LegacyKey, handle,
					     ctxOf(context), a.data, a.length, a.output,
					     a.outputLength);
}
