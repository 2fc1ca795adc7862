/* User-PIN API of the second secure-disk kind: the fingerprint-disk PIN
 * commands in framed sectors enciphered under the adapter's own key. */
#ifndef COSAPI_DISK_AUTHAPI_SAFE2DISK_H
#define COSAPI_DISK_AUTHAPI_SAFE2DISK_H

#include "COSAPI/CommandChannel/BaseAPIEx_SafeDisk.h"
#include "COSAPI/Disk/AuthAPI_FPDiskBase.h"

class AuthAPI_Safe2Disk : public AuthAPI_FPDiskBase
{
public:
	explicit AuthAPI_Safe2Disk(BaseAPIEx_SafeDisk *transport);
	~AuthAPI_Safe2Disk() override;

	/* A PIN given with length 0 is refused; no PIN at all sends none. */
	COSRet verifyPIN(void *handle, void *context, unsigned char pinType, const unsigned char *pin,
			 size_t length) override;
};

#endif
