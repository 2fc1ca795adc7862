/* Reader API of the HID multi-card reader: powers a card slot on and off
 * and exchanges APDUs with the card in a slot through reader packets. */
#ifndef COSAPI_DEVICEAPI_READERAPI_HIDMULTICARD_H
#define COSAPI_DEVICEAPI_READERAPI_HIDMULTICARD_H

#include <memory>

#include "COSAPI/API/ReaderAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"

class BaseAPIEx_HIDKey;
class CmdSet_Reader;

class ReaderAPI_HIDMultiCard : public ReaderAPI
{
public:
	explicit ReaderAPI_HIDMultiCard(BaseAPIEx_HIDKey *transport);
	~ReaderAPI_HIDMultiCard() override;

	/* The slot is the low byte of the slot argument. */
	COSRet powerOn(void *handle, void *context, uint64_t slot, unsigned char *atr,
		       size_t *length) override;
	COSRet powerOff(void *handle, void *context, uint64_t slot) override;
	/* 1 to 255 bytes of APDU; the reply without its status word. */
	COSRet sendAPDU(void *handle, void *context, uint64_t slot, const unsigned char *apdu,
			size_t length, unsigned char *reply, size_t *replyLength) override;
	COSRet warmReset(void *handle, void *context, uint64_t slot, unsigned char *atr,
			 size_t *length) override;
	COSRet coldReset(void *handle, void *context, uint64_t slot, unsigned char *atr,
			 size_t *length) override;

private:
	/* One reader packet; the mapped status, the reply data delivered by
	 * the copy rule when out/outLength are given. */
	COSRet exchange(void *handle, void *context, uint8_t command, uint64_t slot,
			const unsigned char *data, size_t length, unsigned char *out,
			size_t *outLength);

	BaseAPIEx_HIDKey *transport_;
	std::unique_ptr<RecvParser_SKF> parser_;
};

#endif
