/* PIN API of the secure-element TF card: one plain class 80 APDU per
 * operation. The card has a single PIN, so the PIN type is not sent. */
#ifndef COSAPI_DEVICEAPI_TFCARD_AUTHAPI_CCORETF_H
#define COSAPI_DEVICEAPI_TFCARD_AUTHAPI_CCORETF_H

#include <memory>
#include <vector>

#include "COSAPI/API/AuthAPI.h"

class BaseAPIEx_CCore;
class CmdSet_UKeyEx;

class AuthAPI_CCoreTF : public AuthAPI
{
public:
	explicit AuthAPI_CCoreTF(BaseAPIEx_CCore *transport);
	~AuthAPI_CCoreTF() override;

	COSRet initPIN(void *handle, void *context, unsigned char pinType,
		       const unsigned char *pin, size_t length) override;
	COSRet verifyPIN(void *handle, void *context, unsigned char pinType,
			 const unsigned char *pin, size_t length) override;
	COSRet changePIN(void *handle, void *context, unsigned char pinType,
			 const unsigned char *oldPin, size_t oldLength, const unsigned char *newPin,
			 size_t newLength) override;
	COSRet getRetryCount(void *handle, void *context, unsigned char pinType,
			     uint64_t *count) override;
	COSRet getPINInitState(void *handle, void *context, unsigned char pinType,
			       unsigned char *state) override;
	COSRet clearPINState(void *handle, void *context, unsigned char pinType) override;

private:
	/* Transport and presence checks shared by every operation. */
	COSRet ready() const;
	/* One APDU with the given body; on OK the reply set holds the card's
	 * data. useEmbeddedKey passes the adapter's own channel record. */
	COSRet exchange(void *handle, void *context, unsigned char ins, unsigned char p1,
			const std::vector<unsigned char> &body, CmdSet_UKeyEx &reply,
			bool useEmbeddedKey = false);
	/* A query whose reply is exactly one byte. */
	COSRet queryByte(void *handle, void *context, unsigned char ins, unsigned char &value);

	BaseAPIEx_CCore *transport_;
	std::unique_ptr<unsigned char> presence_;
};

#endif
