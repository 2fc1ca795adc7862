/*
 * Cuts a borrowed image into fixed blocks one call at a time. Each call to next copies the slice
 * at the current offset into the internal buffer, pads it, appends its byte sum, then advances the
 * offset by the bytes actually taken.
 */
#include "COSAPI/DeviceAPI/Loader/LoaderBlockImage.h"

#include <algorithm>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::loaderwire;

namespace cosapi {
namespace loader {

// A null image gets length 0, so atEnd holds at once.
LoaderBlockImage::LoaderBlockImage(const unsigned char *image, size_t length)
	: image_(image), length_(image ? length : 0)
{
}

COSRet LoaderBlockImage::calc_add_sum(const unsigned char *data, size_t length, uint16_t *sum)
{
	if (!data || !sum)
		return COS_ARGUMENTBAD;
	ByteReader r(data, length);
	uint16_t total = 0;
	uint8_t byte = 0;
	while (r.u8(byte))
		total = static_cast<uint16_t>(total + byte);
	*sum = total;
	return COS_OK;
}

COSRet LoaderBlockImage::next()
{
	ByteReader r(image_, length_);
	const uint8_t *block = nullptr;
	if (atEnd() || !r.seek(offset_))
		return COS_ARGUMENTBAD;
	const size_t take = std::min(kBlockSize, r.remaining());
	if (!r.view(take, block))
		return COS_ARGUMENTBAD;

	ByteWriter w(data_.data(), data_.size());
	if (!w.bytes(block, take) || !w.fill(kBlockFill, kBlockSize - take))
		return COS_BUFFER_TOO_SMALL;
	uint16_t sum = 0;
	// The sum covers the padding too: a 5,000-byte image's second block sums 904 image bytes plus
	// 3,192 fill bytes.
	COSRet ret = calc_add_sum(data_.data(), kBlockSize, &sum);
	if (ret != COS_OK)
		return ret;
	if (!w.be16(sum))
		return COS_BUFFER_TOO_SMALL;
	offset_ += take;
	return COS_OK;
}

} /* namespace loader */
} /* namespace cosapi */
