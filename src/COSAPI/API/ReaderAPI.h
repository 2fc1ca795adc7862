/* Card-reader interface; the first further argument is the slot. Every operation takes the connection's DevHandle and the
 * caller's _cosDeviceContext (may be null) as opaque pointers first; every
 * implementing class provides all of them. */
#ifndef COSAPI_API_READERAPI_H
#define COSAPI_API_READERAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

class ReaderAPI
{
public:
	ReaderAPI() = default;
	virtual ~ReaderAPI();

	ReaderAPI(const ReaderAPI &) = delete;
	ReaderAPI &operator=(const ReaderAPI &) = delete;

	virtual COSRet powerOn(void *handle, void *context, uint64_t slot, unsigned char *atr,
			size_t *length) = 0;
	virtual COSRet powerOff(void *handle, void *context, uint64_t slot) = 0;
	virtual COSRet sendAPDU(void *handle, void *context, uint64_t slot,
			const unsigned char *apdu, size_t length, unsigned char *reply,
			size_t *replyLength) = 0;
	virtual COSRet warmReset(void *handle, void *context, uint64_t slot, unsigned char *atr,
			size_t *length) = 0;
	virtual COSRet coldReset(void *handle, void *context, uint64_t slot, unsigned char *atr,
			size_t *length) = 0;
};

#endif
