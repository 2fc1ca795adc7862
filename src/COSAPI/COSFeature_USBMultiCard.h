/* Feature decoder of the HID multi-card reader: accepts a version block of
 * at least four bytes and keeps nothing from it. */
#ifndef COSAPI_COSFEATURE_USBMULTICARD_H
#define COSAPI_COSFEATURE_USBMULTICARD_H

#include <cstdint>

#include "COSAPI/COSFeature.h"

class COSFeature_USBMultiCard : private COSFeature
{
public:
	COSFeature_USBMultiCard();
	~COSFeature_USBMultiCard() override;

	using COSFeature::setFeatures;
	COSRet setFeatures(const unsigned char *data, size_t length, const unsigned char *data2,
			   size_t length2) override;

	bool hostLittleEndian() const { return littleEndian_ != 0; }

private:
	uint8_t littleEndian_;
	uint8_t flag_;
};

#endif
