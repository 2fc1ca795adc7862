/* Tax-disk interface. Every operation takes the connection's DevHandle and the
 * caller's _cosDeviceContext (may be null) as opaque pointers first; the
 * interface answers NOT_SUPPORTED where a class does not override. */
#ifndef COSAPI_API_TAXAPI_H
#define COSAPI_API_TAXAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

/* Every operation is virtual and has a default body, so a device class overrides only the tax-disk
   commands it implements. */
class TaxAPI
{
public:
	TaxAPI() = default;
	/* Virtual, so deleting a subclass through a TaxAPI pointer runs the subclass destructor. */
	virtual ~TaxAPI();

	/* A declared copy constructor also suppresses the implicit move, so an instance can be neither
	   copied nor moved and is shared by pointer or reference. */
	TaxAPI(const TaxAPI &) = delete;
	TaxAPI &operator=(const TaxAPI &) = delete;

	virtual COSRet getChallenge(void *handle, void *context, unsigned char *challenge,
			size_t length);
	virtual COSRet initKey(void *handle, void *context, unsigned char *output, size_t length);
	virtual COSRet importManagePubKey(void *handle, void *context, const unsigned char *key,
			size_t length);
	/* This output takes its length by pointer, unlike the fixed-length buffers of getChallenge and
	   initKey. */
	virtual COSRet readProtectPubKey(void *handle, void *context, unsigned char *key,
			size_t *length);
	virtual COSRet exportKeys(void *handle, void *context, unsigned char type,
			unsigned char *keys, size_t *length);
	virtual COSRet internalAuth(void *handle, void *context, const unsigned char *data,
			size_t length, unsigned char *output, size_t *outputLength);
	virtual COSRet openDiskOnline(void *handle, void *context, const unsigned char *data,
			size_t length, unsigned char *output, size_t *outputLength);
	virtual COSRet openDiskOffline(void *handle, void *context, const unsigned char *data,
			size_t length, unsigned char *output, size_t *outputLength);
	/* Takes two input buffers, each with its own length, after a selector byte. */
	virtual COSRet externalAuth(void *handle, void *context, unsigned char type,
			const unsigned char *data, size_t length, const unsigned char *data2,
			size_t length2);
	/* The type and state here are 32-bit, while the work-mode calls use single bytes. */
	virtual COSRet getAuthState(void *handle, void *context, uint32_t type, uint32_t *state);
	virtual COSRet clearAuthState(void *handle, void *context);
	virtual COSRet setWorkMode(void *handle, void *context, unsigned char mode);
	virtual COSRet getWorkMode(void *handle, void *context, unsigned char *mode);
};

#endif
