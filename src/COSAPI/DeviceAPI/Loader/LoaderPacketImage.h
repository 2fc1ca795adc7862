/* Reader of a packet image: fingerprint-module frames without gaps, each 6
 * header bytes, the body length L (high byte first), the command byte, L - 1
 * data bytes and a 2-byte CRC. Only length, command and data are read; the
 * sender frames them anew. The image is read in place. */
#ifndef COSAPI_DEVICEAPI_LOADER_LOADERPACKETIMAGE_H
#define COSAPI_DEVICEAPI_LOADER_LOADERPACKETIMAGE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSRet.h"

namespace cosapi {
namespace loader {

struct LoaderPacket {
	uint8_t command = 0;
	const unsigned char *data = nullptr;
	size_t dataLength = 0;
	/* L + 10. */
	size_t length = 0;
};

class LoaderPacketImage
{
public:
	/* Borrows the image; null is taken as empty. */
	LoaderPacketImage(const unsigned char *image, size_t length);

	/* The whole image, before anything is sent: every packet complete and
	 * with a command byte (L at least 1), else ARGUMENTBAD. */
	COSRet check() const;
	/* The number of packets in a checked image. */
	size_t count() const;

	size_t offset() const { return offset_; }
	bool atEnd() const { return offset_ >= length_; }
	/* The packet at the offset, and past it; a broken packet is
	 * ARGUMENTBAD and the offset stays. */
	COSRet next(LoaderPacket &packet);

private:
	const unsigned char *image_;
	size_t length_;
	size_t offset_ = 0;
};

} /* namespace loader */
} /* namespace cosapi */

#endif
