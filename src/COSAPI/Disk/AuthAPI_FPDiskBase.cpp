/*
 * Shared fingerprint-disk PIN commands over FPDiskLink: each public method checks ready(),
 * validates its pointers, builds a body that starts with the virtual typePrefix and sends one link
 * command. Retry count and set-up state both come from one PIN-information reply, read by byte
 * position, while the verify state comes from a selector query. Bodies carrying PIN bytes are
 * wiped with OPENSSL_cleanse once the command returns.
 */
#include "COSAPI/Disk/AuthAPI_FPDiskBase.h"

#include <openssl/crypto.h>

#include "COSAPI/CommandChannel/BaseAPIEx_Sector.h"
#include "COSAPI/CommandChannel/RecvParser_Velaro.h"
#include "COSAPI/Disk/FPDiskWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::fpdisk;
using Bytes = FPDiskLink::Bytes;

// The link gets the transport's cipher parameters only when enciphered is set and the transport is
// non-null, so a null transport is never dereferenced here.
AuthAPI_FPDiskBase::AuthAPI_FPDiskBase(BaseAPIEx_Sector *transport, bool enciphered)
	: link_(transport, enciphered && transport ? transport->getCryptParam() : nullptr),
	  parser_(std::make_unique<RecvParser_Velaro>())
{
}

AuthAPI_FPDiskBase::~AuthAPI_FPDiskBase() = default;

COSRet AuthAPI_FPDiskBase::ready() const
{
	if (!link_.transport())
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

// Disks with a single PIN send the PIN bytes alone.
Bytes AuthAPI_FPDiskBase::typePrefix(unsigned char) const
{
	return {};
}

COSRet AuthAPI_FPDiskBase::verifyPIN(void *handle, void *context, unsigned char pinType,
				     const unsigned char *pin, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// A null PIN is accepted only with length 0, which sends just the prefix.
	if (!pin && length)
		return COS_ARGUMENTBAD;
	Bytes body = typePrefix(pinType);
	body.insert(body.end(), pin, pin + length);
	ret = link_.command(handle, context, kCmdVerifyPin, body);
	// The wipe runs whatever the command returned.
	OPENSSL_cleanse(body.data(), body.size());
	return ret;
}

COSRet AuthAPI_FPDiskBase::changePIN(void *handle, void *context, unsigned char pinType,
				     const unsigned char *oldPin, size_t oldLength,
				     const unsigned char *newPin, size_t newLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if ((!oldPin && oldLength) || (!newPin && newLength))
		return COS_ARGUMENTBAD;
	Bytes body = typePrefix(pinType);
	body.reserve(body.size() + oldLength + 1 + newLength);
	body.insert(body.end(), oldPin, oldPin + oldLength);
	// Body is prefix, old PIN, kPinSeparator, new PIN; e.g. old "12" and new "34" give
	// '1','2',separator,'3','4'.
	body.push_back(kPinSeparator);
	body.insert(body.end(), newPin, newPin + newLength);
	ret = link_.command(handle, context, kCmdChangePin, body);
	OPENSSL_cleanse(body.data(), body.size());
	return ret;
}

COSRet AuthAPI_FPDiskBase::pinInfo(void *handle, void *context, unsigned char pinType,
				    Bytes &info) const
{
	return link_.command(handle, context, kCmdPinInfo, typePrefix(pinType), &info);
}

COSRet AuthAPI_FPDiskBase::getRetryCount(void *handle, void *context, unsigned char pinType,
					 uint64_t *count)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!count)
		return COS_ARGUMENTBAD;
	Bytes info;
	ret = pinInfo(handle, context, pinType, info);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader reader(info.data(), info.size());
	uint8_t tries = 0;
	// Byte 0, the set-up byte, is skipped and byte 1 is the tries left; e.g. {0x01,0x05} gives 5,
	// and a reply shorter than two bytes is DATA_LEN_ERROR.
	if (!reader.skip(1) || !reader.u8(tries))
		return COS_DATA_LEN_ERROR;
	*count = tries;
	return COS_OK;
}

COSRet AuthAPI_FPDiskBase::getPINInitState(void *handle, void *context, unsigned char pinType,
					   unsigned char *state)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!state)
		return COS_ARGUMENTBAD;
	Bytes info;
	ret = pinInfo(handle, context, pinType, info);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader reader(info.data(), info.size());
	uint8_t setUp = 0;
	if (!reader.u8(setUp))
		return COS_DATA_LEN_ERROR;
	*state = setUp == 0 ? 1 : 0;
	return COS_OK;
}

COSRet AuthAPI_FPDiskBase::getPINVerifyState(void *handle, void *context, unsigned char pinType,
					     unsigned char *state)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	/* The type sits in the selector's high nibble. */
	if (!state || pinType >= kSelectorLimit)
		return COS_ARGUMENTBAD;
	// E.g. type 2 gives the selector 0x20 | kSelectorPin.
	ret = link_.command(handle, context, kCmdStateQuery,
			    { static_cast<unsigned char>((pinType << 4) | kSelectorPin) });
	// A verify-failure status counts as an answer: state 0 and COS_OK. Any other error passes
	// through with state left unwritten.
	if (ret == COS_DEV_PIN_VERIFY_FAIL) {
		*state = 0;
		return COS_OK;
	}
	if (ret == COS_OK)
		*state = 1;
	return ret;
}
