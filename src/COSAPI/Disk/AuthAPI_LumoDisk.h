/* PIN API of the Lumo fingerprint disk: the fingerprint-disk PIN API with
 * every sector enciphered under the adapter's own key. */
#ifndef COSAPI_DISK_AUTHAPI_LUMODISK_H
#define COSAPI_DISK_AUTHAPI_LUMODISK_H

#include "COSAPI/CommandChannel/BaseAPIEx_Lumo.h"
#include "COSAPI/Disk/AuthAPI_FPDiskBase.h"

class AuthAPI_LumoDisk : public AuthAPI_FPDiskBase
{
public:
	explicit AuthAPI_LumoDisk(BaseAPIEx_Lumo *transport);
	~AuthAPI_LumoDisk() override;

	/* A PIN given with length 0 is refused; no PIN at all sends none. */
	COSRet verifyPIN(void *handle, void *context, unsigned char pinType, const unsigned char *pin,
			 size_t length) override;
};

#endif
