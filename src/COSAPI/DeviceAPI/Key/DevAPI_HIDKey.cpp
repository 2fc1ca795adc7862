/*
 * Carries each device request as a key APDU over HIDKeyApduLink with the Key record, or as a raw
 * command through rawCommand. The transport pointer is borrowed, not owned. presence_ is a heap
 * byte that is only ever tested for null, so a failed nothrow allocation surfaces as
 * COS_RECVPARSER_INVALID. usable() checks both before the info, challenge and serial-write
 * requests.
 */
#include "COSAPI/DeviceAPI/Key/DevAPI_HIDKey.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceAPI/Key/HIDKeyRawCommand.h"
#include "COSAPI/KeyApdu/KeyWire.h"

using namespace cosapi::keywire;
using Bytes = std::vector<unsigned char>;

namespace {

const _cosDeviceContext *ctxOf(void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

// The nothrow allocation leaves presence_ null on failure instead of throwing from the
// constructor.
DevAPI_HIDKey::DevAPI_HIDKey(BaseAPIEx_HIDKey *transport)
	: transport_(transport), presence_(new (std::nothrow) unsigned char(0)),
	  link_(transport, HIDKeyApduLink::Record::Key)
{
}

DevAPI_HIDKey::~DevAPI_HIDKey() = default;

COSRet DevAPI_HIDKey::usable() const
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!presence_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

// Only the serial-number bit is offered; no device is asked.
COSRet DevAPI_HIDKey::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_SERIALNUMBER;
	return COS_OK;
}

COSRet DevAPI_HIDKey::getDeviceInfo(void *handle, void *context, uint32_t flags,
				    _COSAPI_DevInfo *info)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	ret = requestedInfoSupported(flags, info);
	if (ret != COS_OK)
		return ret;
	if (flags & COSAPI_DEVINFO_SERIALNUMBER) {
		Bytes reply;
		ret = link_.transact(handle, ctxOf(context),
				     KeyApdu::le(kDevCla, kDevSerial, 0, 0, kDevSerialLe), &reply);
		if (ret != COS_OK)
			return ret;
		// Shorter replies are rejected before the copy at the fixed kSerialOffset.
		if (reply.size() < kSerialReplyMin)
			return COS_RECEIVE_DATA_INVALID;
		// The field is cleared first so that every byte past kSerialLength reads as zero.
		std::memset(info->pbSerialNumber, 0, sizeof(info->pbSerialNumber));
		std::memcpy(info->pbSerialNumber, reply.data() + kSerialOffset, kSerialLength);
	}
	return COS_OK;
}

// Sets up the adapter's inter-process lock from the given path; handle and context are not used.
COSRet DevAPI_HIDKey::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_HIDKey::getChallenge(void *handle, void *context, unsigned char *challenge,
				   size_t *length)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// Unlike the output rule, a null challenge is refused outright rather than treated as a length
	// query.
	if (!challenge || !length)
		return COS_ARGUMENTBAD;
	Bytes reply;
	ret = link_.transact(handle, ctxOf(context),
			     KeyApdu::le(kDevChallengeCla, kDevChallenge, 0, 0, 0).shortForm(),
			     &reply);
	if (ret != COS_OK)
		return ret;
	// A 16-byte reply into an 8-byte buffer returns BUFFER_TOO_SMALL and leaves *length at 8.
	if (*length < reply.size())
		return COS_BUFFER_TOO_SMALL;
	if (!reply.empty())
		std::memcpy(challenge, reply.data(), reply.size());
	*length = reply.size();
	return COS_OK;
}

COSRet DevAPI_HIDKey::writeSN(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	// The variadic form reads a (data, length) pair and forwards it to the typed overload.
	const cosapi::fpdev::DataArgs a = cosapi::fpdev::readDataArgs(args);
	va_end(args);
	return writeSN(handle, context, a.data, a.length);
}

COSRet DevAPI_HIDKey::writeSN(void *handle, void *context, const unsigned char *serial,
			      size_t length)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// A non-null serial with zero length is still sent.
	if (!serial)
		return COS_ARGUMENTBAD;
	return link_.transact(handle, ctxOf(context),
			      KeyApdu::data(kDevCla, kDevWriteSerial, 0, 0, serial, length).shortForm(),
			      nullptr);
}

COSRet DevAPI_HIDKey::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	// A missing presence byte is refused only when a transport exists; with no transport the call
	// goes on to rawCommand with the null pointer.
	if (!presence_ && transport_)
		return COS_RECVPARSER_INVALID;
	return cosapi::hidkeydev::rawCommand(transport_, HIDKeyApduLink::Record::Key, handle,
					     ctxOf(context), a.data, a.length, a.output,
					     a.outputLength);
}
