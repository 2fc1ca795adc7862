/*
 * Answers device-info requests of the module keys by sending one APDU per requested item over an
 * HIDKeyApduLink bound to the key record and copying each reply into the caller's _COSAPI_DevInfo.
 * The items go in a fixed order (device word, serial number, firmware version) and share one reply
 * vector. The first failing exchange or bad length ends the call, leaving any earlier items
 * already written. initdevice only hands the path to the transport's communicate mutex.
 */
#include "COSAPI/DeviceAPI/Key/DevAPI_ModuleKey.h"

#include <cstring>
#include <new>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/KeyApdu/KeyWire.h"

using namespace cosapi::keywire;

namespace {

const _cosDeviceContext *ctxOf(void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

/* The first n serial bytes of the reply go to the field's start. */
constexpr size_t kModuleSerialBytes = 8;
constexpr size_t kDeviceWordBytes = 4;

} /* namespace */

DevAPI_ModuleKey::DevAPI_ModuleKey(BaseAPIEx_HIDKey *transport)
	: transport_(transport), presence_(new (std::nothrow) unsigned char(0)),
	  link_(transport, HIDKeyApduLink::Record::Key)
{
}

DevAPI_ModuleKey::~DevAPI_ModuleKey() = default;

COSRet DevAPI_ModuleKey::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = COSAPI_DEVINFO_SERIALNUMBER | COSAPI_DEVINFO_FEATUREWORD |
		COSAPI_DEVINFO_FIRMWAREVERSION;
	return COS_OK;
}

COSRet DevAPI_ModuleKey::getDeviceInfo(void *handle, void *context, uint32_t flags,
				       _COSAPI_DevInfo *info)
{
	// Any non-OK answer of the shared readiness check is returned before a command is sent.
	COSRet ret = infoRequestReady(transport_, presence_.get(), flags, info);
	if (ret != COS_OK)
		return ret;
	std::vector<unsigned char> reply;
	if (flags & COSAPI_DEVINFO_FEATUREWORD) {
		ret = link_.transact(handle, ctxOf(context),
				     KeyApdu::le(kDevCla, kDevModuleWord, 0, 0, 0), &reply);
		if (ret != COS_OK)
			return ret;
		// Fewer than four bytes cannot fill the word; extra bytes are ignored.
		if (reply.size() < kDeviceWordBytes)
			return COS_RECEIVE_DATA_INVALID;
		/* The four bytes as they come, in memory order. */
		std::memcpy(&info->featureWord, reply.data(), kDeviceWordBytes);
	}
	if (flags & COSAPI_DEVINFO_SERIALNUMBER) {
		ret = link_.transact(handle, ctxOf(context),
				     KeyApdu::le(kDevCla, kDevModuleSerial, 0, 0, 0), &reply);
		if (ret != COS_OK)
			return ret;
		// The bound is the whole serial field, yet at most eight bytes are copied below.
		if (reply.size() > sizeof(info->pbSerialNumber))
			return COS_RECEIVE_DATA_INVALID;
		/* A reply shorter than the eight bytes fills what it has. */
		const size_t n = reply.size() < kModuleSerialBytes ? reply.size() : kModuleSerialBytes;
		if (n)
			std::memcpy(info->pbSerialNumber, reply.data(), n);
	}
	if (flags & COSAPI_DEVINFO_FIRMWAREVERSION) {
		ret = link_.transact(handle, ctxOf(context),
				     KeyApdu::le(kDevModuleVersionCla, kDevModuleVersion, 0, 0, 0),
				     &reply);
		if (ret != COS_OK)
			return ret;
		// One byte is kept back for the terminating NUL written below, so an empty reply gives an
		// empty string.
		if (reply.size() > sizeof(info->firmwareVersion) - 1)
			return COS_RECEIVE_DATA_INVALID;
		if (!reply.empty())
			std::memcpy(info->firmwareVersion, reply.data(), reply.size());
		info->firmwareVersion[reply.size()] = '\0';
	}
	return COS_OK;
}

COSRet DevAPI_ModuleKey::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}
