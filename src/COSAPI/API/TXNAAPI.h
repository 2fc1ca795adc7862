/* Per-finger template interface. Every operation takes the connection's DevHandle and the
 * caller's _cosDeviceContext (may be null) as opaque pointers first; every
 * implementing class provides all of them. */
#ifndef COSAPI_API_TXNAAPI_H
#define COSAPI_API_TXNAAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

/* With every operation pure virtual and copying deleted, TXNAAPI cannot be created or copied;
   objects are held by pointer or reference. */
class TXNAAPI
{
public:
	TXNAAPI() = default;
	virtual ~TXNAAPI();

	TXNAAPI(const TXNAAPI &) = delete;
	TXNAAPI &operator=(const TXNAAPI &) = delete;

	virtual COSRet setSelfData(void *handle, void *context, const unsigned char *data,
			size_t length) = 0;
	/* Template, hash and name calls identify the finger by a const _COSAPI_FPRecord pointer.
	   Getters fill a caller buffer through a size_t length pointer. */
	virtual COSRet setTemplate(void *handle, void *context, const _COSAPI_FPRecord *record,
			const unsigned char *data, size_t length) = 0;
	virtual COSRet getTemplate(void *handle, void *context, const _COSAPI_FPRecord *record,
			unsigned char *data, size_t *length) = 0;
	virtual COSRet setHash(void *handle, void *context, const _COSAPI_FPRecord *record,
			const unsigned char *hash, size_t length) = 0;
	virtual COSRet getHash(void *handle, void *context, const _COSAPI_FPRecord *record,
			unsigned char *hash, size_t *length) = 0;
	/* setFingerName takes a char string with no length argument, while getFingerName returns the
	   name with a length pointer. */
	virtual COSRet setFingerName(void *handle, void *context, const _COSAPI_FPRecord *record,
			const char *name) = 0;
	virtual COSRet getFingerName(void *handle, void *context, const _COSAPI_FPRecord *record,
			char *name, size_t *length) = 0;
	/* Takes a request range and returns reply bytes with a length pointer. */
	virtual COSRet sendFidoCommand(void *handle, void *context, const unsigned char *request,
			size_t length, unsigned char *reply, size_t *replyLength) = 0;
	/* The flag travels as one byte, set by value and read back through a pointer. */
	virtual COSRet setMultiFingerFlag(void *handle, void *context, unsigned char flag) = 0;
	virtual COSRet getMultiFingerFlag(void *handle, void *context, unsigned char *flag) = 0;
};

#endif
