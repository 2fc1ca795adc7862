/*
 * Gives every NRTBAPI operation a default body that ignores all of its arguments and returns
 * COS_NOT_SUPPORTED. None of these bodies reads the handle or context or writes an output buffer
 * or length pointer. A derived class overrides only the operations its device handles, and a call
 * that reaches one of these bodies leaves every out-parameter as the caller set it. Callers
 * therefore have to test the returned COSRet before they read back an id, loaded flag, public key,
 * certificate or free-space size.
 */
#include "COSAPI/API/NRTBAPI.h"

// The destructor is defaulted out of line. Because the class declares it virtual, deleting a
// derived object through an NRTBAPI pointer runs the derived destructor first.
NRTBAPI::~NRTBAPI() = default;

COSRet NRTBAPI::getKeyID(void *, void *, uint32_t, unsigned char *, uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::keyLoaded(void *, void *, uint32_t, unsigned char *)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::genKeyPair(void *, void *, uint32_t, uint32_t, uint32_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::exportPubKey(void *, void *, uint32_t, unsigned char *, uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::importMainKey(void *, void *, const unsigned char *, const unsigned char *,
			uint32_t, uint32_t, uint32_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::importWorkKey(void *, void *, const unsigned char *, const unsigned char *,
			uint32_t, uint32_t, uint32_t, unsigned char, unsigned char)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::encryptWithWorkKey(void *, void *, const unsigned char *, uint32_t,
			const unsigned char *, unsigned char *, uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::decryptWithWorkKey(void *, void *, const unsigned char *, uint32_t,
			const unsigned char *, unsigned char *, uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::destroySEKey(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::whoAmI(void *, void *, unsigned char *, uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::getFlashID(void *, void *, unsigned char *, uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::writeCert(void *, void *, uint32_t, const unsigned char *, uint32_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::deleteCert(void *, void *, uint32_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::readCert(void *, void *, uint32_t, unsigned char *, uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::getFreeSpaceSize(void *, void *, uint32_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet NRTBAPI::deleteAllCerts(void *, void *)
{
	return COS_NOT_SUPPORTED;
}
