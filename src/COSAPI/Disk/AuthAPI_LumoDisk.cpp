/*
 * Lumo disk PIN API: the base commands over an enciphered link, and a verify that refuses a
 * non-null PIN of length 0.
 */
#include "COSAPI/Disk/AuthAPI_LumoDisk.h"

AuthAPI_LumoDisk::AuthAPI_LumoDisk(BaseAPIEx_Lumo *transport) : AuthAPI_FPDiskBase(transport, true)
{
}

AuthAPI_LumoDisk::~AuthAPI_LumoDisk() = default;

COSRet AuthAPI_LumoDisk::verifyPIN(void *handle, void *context, unsigned char pinType,
				   const unsigned char *pin, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// ready() runs first so readiness errors come before argument errors; a null PIN with length 0
	// still goes through.
	if (pin && !length)
		return COS_ARGUMENTBAD;
	return AuthAPI_FPDiskBase::verifyPIN(handle, context, pinType, pin, length);
}
