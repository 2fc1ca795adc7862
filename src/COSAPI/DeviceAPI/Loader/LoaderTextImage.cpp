/*
 * Decodes a text firmware image one line at a time into fixed buffers. next finds the line feed
 * that ends the line at the cursor, copies the line's digits, converts them with
 * CommUtil_String2Hex, and moves the cursor past the line feed only on success. Each call
 * overwrites the previous line's bytes.
 */
#include "COSAPI/DeviceAPI/Loader/LoaderTextImage.h"

#include "COSAPI/COSCommon.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

using namespace cosapi::loaderwire;

namespace cosapi {
namespace loader {

LoaderTextImage::LoaderTextImage(const unsigned char *image, size_t length)
	: image_(image), length_(image ? length : 0)
{
}

COSRet LoaderTextImage::next(bool &end)
{
	end = false;
	// Cleared first, so a failed or final call reports no bytes.
	byteCount_ = 0;

	/* Find the line feed that ends the line at the cursor. */
	ByteReader r(image_, length_);
	// A cursor the reader cannot seek to ends the image rather than failing.
	if (!r.seek(cursor_)) {
		end = true;
		return COS_OK;
	}
	size_t lineLength = 0;
	for (;;) {
		uint8_t c = 0;
		// Running out of bytes before a line feed ends the image, so trailing text without one is
		// never sent.
		if (!r.u8(c) || c == kTextEnd) {
			end = true;
			return COS_OK;
		}
		if (c == kLineFeed)
			break;
		++lineLength;
	}
	// Only a line with no bytes at all ends the image here. A line of just a carriage return
	// reaches the conversion with no digits.
	if (lineLength == 0) {
		end = true;
		return COS_OK;
	}

	ByteReader line(image_, length_);
	const uint8_t *digits = nullptr;
	if (!line.seek(cursor_) || !line.view(lineLength, digits))
		return COS_RECEIVE_DATA_INVALID;
	/* One carriage return right before the line feed is not part of it. */
	size_t digitCount = lineLength;
	uint8_t last = 0;
	if (!ByteReader(digits, lineLength).peek(lineLength - 1, last))
		return COS_RECEIVE_DATA_INVALID;
	if (last == kCarriageReturn)
		--digitCount;
	// Checked after the carriage return is dropped, so 2048 digits followed by CR still fit, while
	// 2049 digits are DATA_LEN_ERROR.
	if (digitCount > kMaxLineDigits)
		return COS_DATA_LEN_ERROR;

	ByteReader copy(digits, digitCount);
	if (!copy.bytes(text_, digitCount))
		return COS_RECEIVE_DATA_INVALID;
	text_[digitCount] = '\0';

	size_t count = sizeof(bytes_);
	const CommUtilRet converted = CommUtil_String2Hex(text_, bytes_, &count);
	if (converted != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(converted);
	byteCount_ = count;
	// The +1 skips the line feed; a carriage return, if present, is already inside lineLength.
	cursor_ += lineLength + 1;
	return COS_OK;
}

} /* namespace loader */
} /* namespace cosapi */
