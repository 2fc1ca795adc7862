/*
 * Carries out the card's PIN operations over exchangeApdu. Each public method runs ready(), checks
 * its arguments, builds the APDU body and sends it through exchange() with P2 0x00. The pin-type
 * argument is never read. The one-byte queries (retry count and init state) share queryByte, which
 * rejects a reply of any other length.
 */
#include "COSAPI/DeviceAPI/TFCard/AuthAPI_CCoreTF.h"

#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/DeviceAPI/TFCard/TFCardApdu.h"
#include "COSAPI/DeviceAPI/TFCard/TFCardWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::tfcard;
using Bytes = std::vector<unsigned char>;

namespace {

// Refuses a null PIN and any length outside kMinPinLength..kMaxPinLength, both ends included.
// Callers turn false into COS_RECVPARSER_INVALID.
bool pinOk(const unsigned char *pin, size_t length)
{
	return pin && length >= kMinPinLength && length <= kMaxPinLength;
}

} /* namespace */

AuthAPI_CCoreTF::AuthAPI_CCoreTF(BaseAPIEx_CCore *transport)
	: transport_(transport), presence_(std::make_unique<unsigned char>(0))
{
}

AuthAPI_CCoreTF::~AuthAPI_CCoreTF() = default;

COSRet AuthAPI_CCoreTF::ready() const
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!presence_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet AuthAPI_CCoreTF::exchange(void *handle, void *context, unsigned char ins,
				 unsigned char p1, const Bytes &body, CmdSet_UKeyEx &reply,
				 bool useEmbeddedKey)
{
	// The embedded choice takes the address of the adapter's own channel record. Otherwise the
	// adapter's current key is passed on unchanged.
	const CmdCryptParam *key = useEmbeddedKey ? &transport_->getChannelCryptParam()
						  : transport_->getCurrentCryptParam();
	return cosapi::tfcard::exchangeApdu(*transport_, handle, context, key, ins, p1, 0x00,
					    body.data(), body.size(), reply);
}

COSRet AuthAPI_CCoreTF::queryByte(void *handle, void *context, unsigned char ins,
				  unsigned char &value)
{
	CmdSet_UKeyEx reply;
	COSRet ret = exchange(handle, context, ins, 0x00, {}, reply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	uint8_t byte = 0;
	// The length is checked before the read, so a two-byte reply fails here even though u8 alone
	// would succeed.
	if (reply.getResponseLength() != 1 || !r.u8(byte))
		return COS_IN_DATA_INVALID;
	value = byte;
	return COS_OK;
}

COSRet AuthAPI_CCoreTF::verifyPIN(void *handle, void *context, unsigned char,
				  const unsigned char *pin, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!pinOk(pin, length))
		return COS_RECVPARSER_INVALID;
	CmdSet_UKeyEx reply;
	return exchange(handle, context, kInsVerifyPin, 0x00, Bytes(pin, pin + length), reply);
}

COSRet AuthAPI_CCoreTF::initPIN(void *handle, void *context, unsigned char,
				const unsigned char *pin, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!pinOk(pin, length))
		return COS_RECVPARSER_INVALID;
	// The body is tag, length byte, PIN, so a 6-byte PIN gives 8 bytes. The one-byte cast relies
	// on pinOk's upper bound.
	Bytes body = { kNewPinTag, static_cast<unsigned char>(length) };
	body.insert(body.end(), pin, pin + length);
	CmdSet_UKeyEx reply;
	return exchange(handle, context, kInsSetPin, kP1InitPin, body, reply);
}

COSRet AuthAPI_CCoreTF::changePIN(void *handle, void *context, unsigned char,
				  const unsigned char *oldPin, size_t oldLength,
				  const unsigned char *newPin, size_t newLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!pinOk(oldPin, oldLength) || !pinOk(newPin, newLength))
		return COS_RECVPARSER_INVALID;
	// The body is old length, old PIN, new-PIN tag, new length, new PIN. Old 6 and new 8 bytes
	// give 1+6+1+1+8 = 17 bytes.
	Bytes body = { static_cast<unsigned char>(oldLength) };
	body.insert(body.end(), oldPin, oldPin + oldLength);
	body.push_back(kNewPinTag);
	body.push_back(static_cast<unsigned char>(newLength));
	body.insert(body.end(), newPin, newPin + newLength);
	CmdSet_UKeyEx reply;
	return exchange(handle, context, kInsSetPin, kP1ChangePin, body, reply);
}

COSRet AuthAPI_CCoreTF::getRetryCount(void *handle, void *context, unsigned char,
				      uint64_t *count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	unsigned char value = 0;
	// The count is read by sending the verify-PIN instruction with an empty body. The single reply
	// byte is widened into count, which is left untouched on failure.
	ret = queryByte(handle, context, kInsVerifyPin, value);
	if (ret == COS_OK)
		*count = value;
	return ret;
}

COSRet AuthAPI_CCoreTF::getPINInitState(void *handle, void *context, unsigned char,
					unsigned char *state)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!state)
		return COS_ARGUMENTBAD;
	return queryByte(handle, context, kInsPinInitState, *state);
}

COSRet AuthAPI_CCoreTF::clearPINState(void *handle, void *context, unsigned char)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	CmdSet_UKeyEx reply;
	// Only this operation passes the adapter's embedded channel record instead of its current key.
	return exchange(handle, context, kInsClearPinState, 0x00, {}, reply, true);
}
