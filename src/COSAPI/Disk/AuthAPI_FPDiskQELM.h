/* PIN API of the QELM fingerprint disk and the tax disk: several PINs, the
 * type travelling first in every PIN command's body, and the reload of a
 * PIN. Every sector is enciphered under the adapter's own key. */
#ifndef COSAPI_DISK_AUTHAPI_FPDISKQELM_H
#define COSAPI_DISK_AUTHAPI_FPDISKQELM_H

#include "COSAPI/Disk/AuthAPI_FPDiskBase.h"

class AuthAPI_FPDiskQELM : public AuthAPI_FPDiskBase
{
public:
	explicit AuthAPI_FPDiskQELM(BaseAPIEx_LumoKV *transport);
	~AuthAPI_FPDiskQELM() override;

	/* The first PIN is not sent; the second is reloaded. */
	COSRet reloadPIN(void *handle, void *context, unsigned char pinType,
			 const unsigned char *pin, size_t length, unsigned char newType,
			 const unsigned char *newPin, size_t newLength) override;

protected:
	FPDiskLink::Bytes typePrefix(unsigned char pinType) const override;
};

#endif
