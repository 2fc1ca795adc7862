/* PIN API of the fingerprint disks: verify and change the user PIN, read
 * the tries left and whether a PIN was ever set, and ask whether the PIN
 * of a type has been verified. The disk keeps all PIN state. With the flag
 * set every sector is enciphered under the adapter's own key. */
#ifndef COSAPI_DISK_AUTHAPI_FPDISKBASE_H
#define COSAPI_DISK_AUTHAPI_FPDISKBASE_H

#include <memory>

#include "COSAPI/API/AuthAPI.h"
#include "COSAPI/Disk/FPDiskLink.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
class RecvParser_Velaro;

class AuthAPI_FPDiskBase : public AuthAPI
{
public:
	AuthAPI_FPDiskBase(BaseAPIEx_Sector *transport, bool enciphered);
	~AuthAPI_FPDiskBase() override;

	COSRet verifyPIN(void *handle, void *context, unsigned char pinType, const unsigned char *pin,
			 size_t length) override;
	COSRet changePIN(void *handle, void *context, unsigned char pinType,
			 const unsigned char *oldPin, size_t oldLength, const unsigned char *newPin,
			 size_t newLength) override;
	COSRet getRetryCount(void *handle, void *context, unsigned char pinType,
			     uint64_t *count) override;
	COSRet getPINInitState(void *handle, void *context, unsigned char pinType,
			       unsigned char *state) override;
	COSRet getPINVerifyState(void *handle, void *context, unsigned char pinType,
				 unsigned char *state) override;

protected:
	COSRet ready() const;
	const FPDiskLink &link() const { return link_; }
	/* What goes in front of the body of every PIN command: nothing here;
	 * disks that keep several PINs put the type there. */
	virtual FPDiskLink::Bytes typePrefix(unsigned char pinType) const;

private:
	/* The two bytes of the PIN information: set-up byte and tries left. */
	COSRet pinInfo(void *handle, void *context, unsigned char pinType,
		       FPDiskLink::Bytes &info) const;

	FPDiskLink link_;
	std::unique_ptr<RecvParser_Velaro> parser_;
};

#endif
