/* PIN interface; the first further argument is the PIN type. Every operation takes the connection's DevHandle and the
 * caller's _cosDeviceContext (may be null) as opaque pointers first; the
 * interface answers NOT_SUPPORTED where a class does not override. */
#ifndef COSAPI_API_AUTHAPI_H
#define COSAPI_API_AUTHAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

class AuthAPI
{
public:
	AuthAPI() = default;
	virtual ~AuthAPI();

	AuthAPI(const AuthAPI &) = delete;
	AuthAPI &operator=(const AuthAPI &) = delete;

	virtual COSRet initPIN(void *handle, void *context, unsigned char pinType,
			const unsigned char *pin, size_t length);
	virtual COSRet verifyPIN(void *handle, void *context, unsigned char pinType,
			const unsigned char *pin, size_t length);
	virtual COSRet changePIN(void *handle, void *context, unsigned char pinType,
			const unsigned char *oldPin, size_t oldLength, const unsigned char *newPin,
			size_t newLength);
	virtual COSRet reloadPIN(void *handle, void *context, unsigned char pinType,
			const unsigned char *adminPin, size_t adminLength, unsigned char newType,
			const unsigned char *newPin, size_t newLength);
	virtual COSRet getRetryCount(void *handle, void *context, unsigned char pinType,
			uint64_t *count);
	virtual COSRet getPINInitState(void *handle, void *context, unsigned char pinType,
			unsigned char *state);
	virtual COSRet clearPINState(void *handle, void *context, unsigned char pinType);
	virtual COSRet getPINVerifyState(void *handle, void *context, unsigned char pinType,
			unsigned char *state);
};

#endif
