/*
 * Gives each TaxAPI operation a body that ignores every argument and returns COS_NOT_SUPPORTED,
 * writing nothing to output buffers, length pointers or flags. Callers therefore have to test the
 * returned COSRet before reading back a challenge, exported key, reply, auth state or work mode,
 * since those out-parameters keep whatever the caller placed in them.
 */
#include "COSAPI/API/TaxAPI.h"

TaxAPI::~TaxAPI() = default;

COSRet TaxAPI::getChallenge(void *, void *, unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet TaxAPI::initKey(void *, void *, unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet TaxAPI::importManagePubKey(void *, void *, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet TaxAPI::readProtectPubKey(void *, void *, unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet TaxAPI::exportKeys(void *, void *, unsigned char, unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

// The online and offline disk-opening calls share this shape: an input range plus a reply buffer
// with a size_t length pointer.
COSRet TaxAPI::internalAuth(void *, void *, const unsigned char *, size_t, unsigned char *,
			size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet TaxAPI::openDiskOnline(void *, void *, const unsigned char *, size_t, unsigned char *,
			size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet TaxAPI::openDiskOffline(void *, void *, const unsigned char *, size_t, unsigned char *,
			size_t *)
{
	return COS_NOT_SUPPORTED;
}

// externalAuth takes a one-byte selector with two separate input ranges, each with its own length.
COSRet TaxAPI::externalAuth(void *, void *, unsigned char, const unsigned char *, size_t,
			const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

// Takes a uint32_t value in and a uint32_t pointer out; here the pointer is neither read nor
// written.
COSRet TaxAPI::getAuthState(void *, void *, uint32_t, uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet TaxAPI::clearAuthState(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet TaxAPI::setWorkMode(void *, void *, unsigned char)
{
	return COS_NOT_SUPPORTED;
}

COSRet TaxAPI::getWorkMode(void *, void *, unsigned char *)
{
	return COS_NOT_SUPPORTED;
}
