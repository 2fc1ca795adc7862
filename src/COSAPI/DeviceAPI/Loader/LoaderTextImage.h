/* Reader of a text firmware image: lines of hexadecimal digits, each ended
 * by a line feed, one command per line. The image ends at an empty line, at
 * a NUL, or where no further line feed follows; the text after the last line
 * feed is never a command. Nothing is read outside the given bytes. */
#ifndef COSAPI_DEVICEAPI_LOADER_LOADERTEXTIMAGE_H
#define COSAPI_DEVICEAPI_LOADER_LOADERTEXTIMAGE_H

#include <cstddef>

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"

namespace cosapi {
namespace loader {

class LoaderTextImage
{
public:
	/* Borrows the image; null is taken as empty. */
	LoaderTextImage(const unsigned char *image, size_t length);

	LoaderTextImage(const LoaderTextImage &) = delete;
	LoaderTextImage &operator=(const LoaderTextImage &) = delete;

	/* Image bytes consumed: the start of the next line. */
	size_t consumed() const { return cursor_; }

	/* Decodes the next line into lineData(). At the end of the image it
	 * sets end and returns OK. A line that is no command fails and the
	 * position stays: DATA_LEN_ERROR for more than 2,048 digits, else
	 * ARGUMENTBAD (empty, odd digit count, a character that is no digit). */
	COSRet next(bool &end);

	const unsigned char *lineData() const { return bytes_; }
	size_t lineLength() const { return byteCount_; }

private:
	const unsigned char *image_;
	size_t length_;
	size_t cursor_ = 0;
	/* One line's digits and a NUL, and its bytes. */
	char text_[loaderwire::kMaxLineDigits + 1] = {};
	unsigned char bytes_[loaderwire::kMaxLineBytes] = {};
	size_t byteCount_ = 0;
};

} /* namespace loader */
} /* namespace cosapi */

#endif
