/*
 * Walks the "U" lines of a text image in place and returns each line's text as a pointer into the
 * image. check repeats the walk on a copy from offset 0 until the end or the first error, and the
 * caller's offset is untouched.
 */
#include "COSAPI/DeviceAPI/Loader/RWBTextImage.h"

#include "COSAPI/DeviceAPI/Loader/RecordImageWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace cosapi {
namespace loader {

using namespace recordwire;

RWBTextImage::RWBTextImage(const unsigned char *image, size_t length)
	: image_(image), length_(image ? length : 0)
{
}

COSRet RWBTextImage::check() const
{
	RWBTextImage walk(image_, length_);
	for (;;) {
		bool end = false;
		const unsigned char *text = nullptr;
		size_t textLength = 0;
		COSRet ret = walk.next(end, text, textLength);
		if (ret != COS_OK || end)
			return ret;
	}
}

COSRet RWBTextImage::next(bool &end, const unsigned char *&text, size_t &textLength)
{
	end = false;
	if (offset_ >= length_) {
		end = true;
		return COS_OK;
	}
	ByteReader r(image_ + offset_, length_ - offset_);
	uint8_t lead = 0;
	// A missing or different lead byte is the end, not an error, so anything after the last "U"
	// line is ignored.
	if (!r.u8(lead) || lead != kTextLead) {
		end = true;
		return COS_OK;
	}
	size_t n = 0;
	uint8_t b = 0;
	while (r.peek(n, b) && b != kTextEnd)
		++n;
	// Fails when the image ends before a line feed or when the text exceeds kMaxTextLine bytes.
	if (!r.peek(n, b) || n > kMaxTextLine)
		return COS_ARGUMENTBAD;
	const uint8_t *body = nullptr;
	if (!r.view(n, body) || !r.skip(1))
		return COS_ARGUMENTBAD;
	text = body;
	textLength = n;
	// Counts the lead, the text and the line feed: "U12\n" advances 4.
	offset_ += 1 + n + 1;
	return COS_OK;
}

} /* namespace loader */
} /* namespace cosapi */
