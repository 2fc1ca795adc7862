/* Reader of an APDU record image: records without gaps, each CLA, INS, P1,
 * P2, one byte not read, Lc low byte first and Lc data bytes. The image is
 * read in place. */
#ifndef COSAPI_DEVICEAPI_LOADER_LOADERRECORDIMAGE_H
#define COSAPI_DEVICEAPI_LOADER_LOADERRECORDIMAGE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSRet.h"

namespace cosapi {
namespace loader {

struct LoaderRecord {
	uint8_t cla = 0;
	uint8_t ins = 0;
	uint8_t p1 = 0;
	uint8_t p2 = 0;
	/* Points at the Lc data bytes (at the record's end when Lc is 0). */
	const unsigned char *data = nullptr;
	uint16_t lc = 0;
	/* The whole record, 7 + Lc bytes. */
	const unsigned char *bytes = nullptr;
	size_t length = 0;
};

class LoaderRecordImage
{
public:
	/* Borrows the image; null is taken as empty. */
	LoaderRecordImage(const unsigned char *image, size_t length);

	/* The whole image, before anything is sent: every record complete
	 * (header and data inside the image), else ARGUMENTBAD; a record longer
	 * than largest bytes (what the carrying frame can hold) is
	 * DATA_LEN_ERROR. */
	COSRet check(size_t largest = SIZE_MAX) const;

	size_t offset() const { return offset_; }
	bool atEnd() const { return offset_ >= length_; }
	/* The record at the offset, and past it. A record that runs past the
	 * image is ARGUMENTBAD and the offset stays. */
	COSRet next(LoaderRecord &record);

private:
	const unsigned char *image_;
	size_t length_;
	size_t offset_ = 0;
};

} /* namespace loader */
} /* namespace cosapi */

#endif
