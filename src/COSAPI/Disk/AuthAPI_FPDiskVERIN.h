/* PIN API of the VERIN fingerprint disk, whose controller is reached over
 * HID. The PIN never travels in clear: each operation fetches a fresh
 * device challenge, masks the PIN bytes with it and sends them in a 32-byte
 * block (a verify block also hides them among random filler). The disk
 * keeps all PIN state. */
#ifndef COSAPI_DISK_AUTHAPI_FPDISKVERIN_H
#define COSAPI_DISK_AUTHAPI_FPDISKVERIN_H

#include <memory>

#include "COSAPI/API/AuthAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/Disk/VerinLink.h"
#include "COSAPI/Disk/VerinPinBlock.h"

class BaseAPIEx_HIDKey;

class AuthAPI_FPDiskVERIN : public AuthAPI
{
public:
	explicit AuthAPI_FPDiskVERIN(BaseAPIEx_HIDKey *transport);
	/* With the status-parser object given (null: none). */
	AuthAPI_FPDiskVERIN(BaseAPIEx_HIDKey *transport, std::unique_ptr<RecvParser_SKF> parser);
	~AuthAPI_FPDiskVERIN() override;

	/* The PIN type is not read; PINs are exactly 16 bytes. */
	COSRet verifyPIN(void *handle, void *context, unsigned char pinType, const unsigned char *pin,
			 size_t length) override;
	COSRet changePIN(void *handle, void *context, unsigned char pinType,
			 const unsigned char *oldPin, size_t oldLength, const unsigned char *newPin,
			 size_t newLength) override;

private:
	COSRet ready() const;
	/* A fresh challenge from the disk. */
	COSRet fetchChallenge(void *handle, void *context, VerinPinBlock::Sixteen &challenge) const;
	/* Sends a verify or change frame carrying block. */
	COSRet sendBlock(void *handle, void *context, unsigned char command,
			 const unsigned char *block) const;

	VerinLink link_;
	std::unique_ptr<RecvParser_SKF> parser_;
};

#endif
