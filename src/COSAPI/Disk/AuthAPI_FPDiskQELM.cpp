/*
 * QELM PIN commands: the base commands with the PIN type as the first body byte, plus a reload
 * that sends only the new type and the new PIN.
 */
#include "COSAPI/Disk/AuthAPI_FPDiskQELM.h"

#include <openssl/crypto.h>

#include "COSAPI/Disk/LumoDiskWire.h"

AuthAPI_FPDiskQELM::AuthAPI_FPDiskQELM(BaseAPIEx_LumoKV *transport)
	: AuthAPI_FPDiskBase(transport, true)
{
}

AuthAPI_FPDiskQELM::~AuthAPI_FPDiskQELM() = default;

FPDiskLink::Bytes AuthAPI_FPDiskQELM::typePrefix(unsigned char pinType) const
{
	// E.g. verifying type 2 with PIN "12" sends {2,'1','2'}.
	return { pinType };
}

COSRet AuthAPI_FPDiskQELM::reloadPIN(void *handle, void *context, unsigned char,
				     const unsigned char *, size_t, unsigned char newType,
				     const unsigned char *newPin, size_t newLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!newPin && newLength)
		return COS_ARGUMENTBAD;
	// The type byte is set here rather than through typePrefix because it is the new type, not the
	// one given first.
	FPDiskLink::Bytes body{ newType };
	body.insert(body.end(), newPin, newPin + newLength);
	ret = link().command(handle, context, cosapi::lumodisk::kCmdReloadPin, body);
	OPENSSL_cleanse(body.data(), body.size());
	return ret;
}
