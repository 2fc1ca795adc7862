/* Cutter of a block firmware image: 4096-byte blocks from the start, the
 * last one filled up with 0xFF, each followed by its 16-bit byte sum (high
 * byte first). One block at a time is copied; the image stays in place. */
#ifndef COSAPI_DEVICEAPI_LOADER_LOADERBLOCKIMAGE_H
#define COSAPI_DEVICEAPI_LOADER_LOADERBLOCKIMAGE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"

namespace cosapi {
namespace loader {

class LoaderBlockImage
{
public:
	/* Borrows the image; null is taken as empty. */
	LoaderBlockImage(const unsigned char *image, size_t length);

	LoaderBlockImage(const LoaderBlockImage &) = delete;
	LoaderBlockImage &operator=(const LoaderBlockImage &) = delete;

	/* Image bytes already cut into blocks. */
	size_t offset() const { return offset_; }
	bool atEnd() const { return offset_ >= length_; }

	/* Builds blockData() for the next block and moves past it; at the end
	 * of the image ARGUMENTBAD. */
	COSRet next();
	/* The block, filled to 4096 bytes, and its sum: 4,098 bytes. */
	const unsigned char *blockData() const { return data_.data(); }
	static constexpr size_t blockDataLength() { return loaderwire::kBlockDataLength; }

	/* The bytes added as unsigned values modulo 65,536, from 0. Null data or
	 * a null result is ARGUMENTBAD. */
	static COSRet calc_add_sum(const unsigned char *data, size_t length, uint16_t *sum);

private:
	const unsigned char *image_;
	size_t length_;
	size_t offset_ = 0;
	std::array<unsigned char, loaderwire::kBlockDataLength> data_{};
};

} /* namespace loader */
} /* namespace cosapi */

#endif
