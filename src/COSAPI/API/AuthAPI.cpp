/*
 * Default bodies for the PIN interface. Every operation ignores all its arguments, including the
 * handle and context, and answers COS_NOT_SUPPORTED, so a device class overrides only the PIN
 * operations its device offers.
 */
#include "COSAPI/API/AuthAPI.h"

AuthAPI::~AuthAPI() = default;

COSRet AuthAPI::initPIN(void *, void *, unsigned char, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet AuthAPI::verifyPIN(void *, void *, unsigned char, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet AuthAPI::changePIN(void *, void *, unsigned char, const unsigned char *, size_t,
			const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet AuthAPI::reloadPIN(void *, void *, unsigned char, const unsigned char *, size_t,
			unsigned char, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

// count is left unwritten, so a caller must check the result before reading it.
COSRet AuthAPI::getRetryCount(void *, void *, unsigned char, uint64_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet AuthAPI::getPINInitState(void *, void *, unsigned char, unsigned char *)
{
	return COS_NOT_SUPPORTED;
}

COSRet AuthAPI::clearPINState(void *, void *, unsigned char)
{
	return COS_NOT_SUPPORTED;
}

COSRet AuthAPI::getPINVerifyState(void *, void *, unsigned char, unsigned char *)
{
	return COS_NOT_SUPPORTED;
}
