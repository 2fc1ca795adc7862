/*
 * Records the host byte order at construction. Its decoder only checks that a version block is
 * present and long enough.
 */
#include "COSAPI/COSFeature_USBMultiCard.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

// The byte order comes from CommUtil once, when the object is built, and flag_ starts at zero.
COSFeature_USBMultiCard::COSFeature_USBMultiCard()
	: littleEndian_(static_cast<uint8_t>(CommUtil_IsLittleEndian())), flag_(0)
{
	(void)flag_;
}

COSFeature_USBMultiCard::~COSFeature_USBMultiCard() = default;

COSRet COSFeature_USBMultiCard::setFeatures(const unsigned char *data, size_t length,
					    const unsigned char *, size_t)
{
	// The second block is ignored. Example: a three-byte block gives ARGUMENTBAD, and a four-byte
	// block gives OK.
	return data && length > 3 ? COS_OK : COS_ARGUMENTBAD;
}
