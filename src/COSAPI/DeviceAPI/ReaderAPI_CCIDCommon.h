/* Reader API of the common CCID readers: warm and cold card resets through
 * the reader's transport options. */
#ifndef COSAPI_DEVICEAPI_READERAPI_CCIDCOMMON_H
#define COSAPI_DEVICEAPI_READERAPI_CCIDCOMMON_H

#include "COSAPI/API/ReaderAPI.h"

class BaseAPIEx_CCIDKey;

class ReaderAPI_CCIDCommon : public ReaderAPI
{
public:
	explicit ReaderAPI_CCIDCommon(BaseAPIEx_CCIDKey *transport);
	~ReaderAPI_CCIDCommon() override;

	COSRet powerOn(void *handle, void *context, uint64_t slot, unsigned char *atr,
		       size_t *length) override;
	COSRet powerOff(void *handle, void *context, uint64_t slot) override;
	COSRet sendAPDU(void *handle, void *context, uint64_t slot, const unsigned char *apdu,
			size_t length, unsigned char *reply, size_t *replyLength) override;
	/* The reset answer goes to atr; the slot is not used. */
	COSRet warmReset(void *handle, void *context, uint64_t slot, unsigned char *atr,
			 size_t *length) override;
	COSRet coldReset(void *handle, void *context, uint64_t slot, unsigned char *atr,
			 size_t *length) override;

private:
	COSRet reset(void *handle, void *context, uint32_t option, unsigned char *atr,
		     size_t *length);

	BaseAPIEx_CCIDKey *transport_;
};

#endif
