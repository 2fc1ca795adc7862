/*
 * Implements the device calls shared by the SKF key classes over whatever transport a subclass
 * supplies through transport(), exchange() and activeCrypt(). getDeviceInfo first has
 * infoRequestReady vet the call. It then sends the get-device-information APDU built by newInfoSet
 * and copies the fields the flags ask for from fixed offsets of the reply. When the firmware flag
 * is set, a second module command reads the firmware text. clearCOS and the raw sendCommand route
 * through the same exchange hook, so a subclass changes framing, encoder or channel use only by
 * overriding the virtual hooks.
 */
#include "COSAPI/DeviceAPI/DevAPI_SKFKeyBase.h"

#include <cstdarg>
#include <cstring>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/SKF/SKFKeySettings.h"
#include "COSAPI/SKF/SKFWire.h"

namespace {

/* Places of the key's serial number and firmware word in its SKF device
 * information. */
constexpr size_t kSerialOffset = 164;
constexpr size_t kSerialLength = 32;
constexpr size_t kFirmwareWordOffset = 198;

constexpr uint32_t kInfoSerial = 0x8;
constexpr uint32_t kInfoWord = 0x10;
constexpr uint32_t kInfoCapacity = 0x800;
constexpr uint32_t kInfoFirstIndex = 0x1000;
constexpr uint32_t kInfoFirmware = 0x8000;
constexpr uint32_t kInfoPairA = 0x20000;
constexpr uint32_t kInfoPairB = 0x100000;

} /* namespace */

// marker_ owns one heap byte whose address getDeviceInfo hands to infoRequestReady; the unique_ptr
// frees it with the object.
DevAPI_SKFKeyBase::DevAPI_SKFKeyBase() : marker_(new unsigned char(0))
{
}

DevAPI_SKFKeyBase::~DevAPI_SKFKeyBase() = default;

// Default encoder for the device-information and clear-COS APDUs. Each of those calls invokes it
// twice, once for the request and once for the reply, so an override must return a new object on
// each call.
std::unique_ptr<CmdSetApdu> DevAPI_SKFKeyBase::newInfoSet() const
{
	return std::unique_ptr<CmdSetApdu>(new CmdSet_UKeyEx());
}

// With false, getDeviceInfo sends the information request with null channel parameters; an
// override returning true makes it pass activeCrypt() instead.
bool DevAPI_SKFKeyBase::infoUsesChannel() const
{
	return false;
}

// When an override returns false, clearCOS answers COS_NOT_SUPPORTED without sending anything.
bool DevAPI_SKFKeyBase::offersClearCOS() const
{
	return true;
}

// A null mask is rejected; otherwise the fixed kSupportedInfo bits are reported, the same for
// every transport.
COSRet DevAPI_SKFKeyBase::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedInfo;
	return COS_OK;
}

COSRet DevAPI_SKFKeyBase::getDeviceInfo(void *handle, void *context, uint32_t flags,
					_COSAPI_DevInfo *info)
{
	// infoRequestReady receives the transport, marker, flags and info; any result other than
	// COS_OK ends the call before anything is sent.
	COSRet ret = infoRequestReady(transport(), marker_.get(), flags, info);
	if (ret != COS_OK)
		return ret;

	std::unique_ptr<CmdSetApdu> request = newInfoSet();
	std::unique_ptr<CmdSetApdu> reply = newInfoSet();
	// No command data: P1 and P2 are zero and the data length is 0.
	ret = request->compose(skf::kClaPlain, skf::kInsGetDevInfo, 0, 0, size_t(0));
	if (ret != COS_OK)
		return ret;
	// The reply set is readied for input before the exchange fills it.
	ret = reply->resetInData();
	if (ret != COS_OK)
		return ret;
	ret = exchange(handle, context, infoUsesChannel() ? activeCrypt() : nullptr, *request,
		       *reply);
	if (ret != COS_OK)
		return ret;
	// A successful exchange is not enough: the SKF status word is mapped to a COSRet, and a
	// failing word ends the call.
	ret = RecvParser_SKF::receiveData2COSRet(reply->getStatusWord());
	if (ret != COS_OK)
		return ret;
	/* The fields sit at fixed places: a reply too short to hold them is no
	 * device information. */
	if (reply->getResponseLength() < kFirmwareWordOffset + 2 || !reply->getResponseData())
		return COS_RECEIVE_DATA_INVALID;
	const unsigned char *data = reply->getResponseData();

	// The word's two reply bytes become the first two bytes of featureWord in memory order and the
	// other two are zero. For example, reply bytes 12 34 give 12 34 00 00.
	if (flags & kInfoWord) {
		const unsigned char word[4] = { data[kFirmwareWordOffset],
						data[kFirmwareWordOffset + 1], 0, 0 };
		std::memcpy(&info->featureWord, word, sizeof(word));
	}
	// The length check above guarantees at least 200 bytes, which covers bytes 164 through 195;
	// they are copied raw with no terminator added.
	if (flags & kInfoSerial)
		std::memcpy(info->pbSerialNumber, data + kSerialOffset, kSerialLength);
	// Capacity, first index and the module pair are constants of this class, not values read from
	// the device.
	if (flags & kInfoCapacity)
		info->recordCapacity = kRecordCapacity;
	if (flags & kInfoFirstIndex)
		info->firstRecordIndex = kFirstRecordIndex;
	// Either pair flag fills both values.
	if (flags & (kInfoPairA | kInfoPairB)) {
		info->moduleValueA = kModuleValueA;
		info->moduleValueB = kModuleValueB;
	}

	// The firmware text needs a second exchange with module command kFirmwareCommand, sent with
	// the active channel parameters whatever infoUsesChannel says.
	if (flags & kInfoFirmware) {
		CmdSet_SModule command;
		CmdSet_SModule answer;
		ret = command.compose(kFirmwareCommand, nullptr, 0);
		if (ret != COS_OK)
			return ret;
		ret = answer.resetInData();
		if (ret != COS_OK)
			return ret;
		ret = exchange(handle, context, activeCrypt(), command, answer);
		if (ret != COS_OK)
			return ret;
		ret = RecvParser_SModule::receiveData2COSRet(answer.getStatus());
		if (ret != COS_OK)
			return ret;
		// At most sizeof(firmwareVersion) - 1 bytes are accepted, leaving room for the terminator.
		// For example, a 16-byte field takes a 15-byte reply but refuses a 16-byte one.
		const size_t n = answer.getResponseLength();
		if (n >= sizeof(info->firmwareVersion) || (n && !answer.getResponseData()))
			return COS_RECEIVE_DATA_INVALID;
		if (n)
			std::memcpy(info->firmwareVersion, answer.getResponseData(), n);
		// Terminated even when n is 0, which yields an empty string.
		info->firmwareVersion[n] = '\0';
	}
	return COS_OK;
}

// Only sets up the transport's communication mutex for the given path; handle and context are not
// used.
COSRet DevAPI_SKFKeyBase::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	BaseAPIEx *t = transport();
	if (!t)
		return COS_BASEAPI_INVALID;
	return t->initCommunicateMutex(path, length);
}

// The guard block comes from the current SKFKeySettings snapshot. The exchange carries no channel
// parameters, and the SKF status word of the reply decides the result.
COSRet DevAPI_SKFKeyBase::clearUserCOSBody(void *handle, void *context)
{
	if (!transport())
		return COS_BASEAPI_INVALID;
	const SKFKeySettings settings = SKFKeySettings::current();
	std::unique_ptr<CmdSetApdu> request = newInfoSet();
	std::unique_ptr<CmdSetApdu> reply = newInfoSet();
	COSRet ret = request->compose(skf::kClaPlain, skf::kInsClearCOS, 0, 0,
				      settings.clearCosGuard.data(), settings.clearCosGuard.size());
	if (ret != COS_OK)
		return ret;
	ret = exchange(handle, context, nullptr, *request, *reply);
	if (ret != COS_OK)
		return ret;
	return RecvParser_SKF::receiveData2COSRet(reply->getStatusWord());
}

// The variadic arguments are ignored; only the subclass's offersClearCOS decides whether the clear
// runs.
COSRet DevAPI_SKFKeyBase::clearCOS(void *handle, void *context, ...)
{
	if (!offersClearCOS())
		return COS_NOT_SUPPORTED;
	return clearUserCOSBody(handle, context);
}

// readCommandArgs pulls data, length, output and outputLength from the list, and they are
// forwarded to the raw overload.
COSRet DevAPI_SKFKeyBase::sendCommand(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::CommandArgs a = cosapi::fpdev::readCommandArgs(args);
	va_end(args);
	return sendCommand(handle, context, a.data, a.length, a.output, a.outputLength);
}

// The default raw framing is CmdSet_BinStream with no channel parameters. The reply set is created
// here and returned through reply so the caller can read it after the exchange.
COSRet DevAPI_SKFKeyBase::exchangeRaw(void *handle, void *context, const unsigned char *command,
				      size_t length, std::unique_ptr<CmdSet> &reply)
{
	CmdSet_BinStream request;
	COSRet ret = request.compose(command, length);
	if (ret != COS_OK)
		return ret;
	reply.reset(new CmdSet_BinStream());
	ret = reply->resetInData();
	if (ret != COS_OK)
		return ret;
	return exchange(handle, context, nullptr, request, *reply);
}

// A null reply asks for the length only: *replyLength receives the reply size and nothing is
// copied. Otherwise *replyLength is the buffer size going in and the byte count coming out. For
// example, a 40-byte reply into a 32-byte buffer gives COS_BUFFER_TOO_SMALL and leaves the buffer
// untouched.
COSRet DevAPI_SKFKeyBase::sendCommand(void *handle, void *context, const unsigned char *command,
				      size_t length, unsigned char *reply, size_t *replyLength)
{
	if (!transport() || !command || !replyLength)
		return COS_BASEAPI_INVALID;
	std::unique_ptr<CmdSet> answer;
	const COSRet ret = exchangeRaw(handle, context, command, length, answer);
	if (ret != COS_OK)
		return ret;
	const size_t n = answer->getResponseLength();
	// A reply longer than CmdSet::kResponseCapacity, or one that claims bytes but has no data
	// pointer, is refused.
	if (n > CmdSet::kResponseCapacity || (n && !answer->getResponseData()))
		return COS_RECEIVE_DATA_INVALID;
	if (!reply) {
		*replyLength = n;
		return COS_OK;
	}
	if (*replyLength < n)
		return COS_BUFFER_TOO_SMALL;
	if (n)
		std::memcpy(reply, answer->getResponseData(), n);
	*replyLength = n;
	return COS_OK;
}
