/*
 * Walks a packet image in place. next decodes the frame at the offset and moves past it, while
 * check and count repeat that walk on a private copy, so the caller's offset is untouched. Each
 * frame's size comes only from its big-endian body length.
 */
#include "COSAPI/DeviceAPI/Loader/LoaderPacketImage.h"

#include "COSAPI/DeviceAPI/Loader/RecordImageWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace cosapi {
namespace loader {

using namespace recordwire;

LoaderPacketImage::LoaderPacketImage(const unsigned char *image, size_t length)
	: image_(image), length_(image ? length : 0)
{
}

COSRet LoaderPacketImage::check() const
{
	// The copy starts at offset 0, whatever offset this object has reached.
	LoaderPacketImage walk(image_, length_);
	LoaderPacket packet;
	while (!walk.atEnd()) {
		COSRet ret = walk.next(packet);
		if (ret != COS_OK)
			return ret;
	}
	return COS_OK;
}

size_t LoaderPacketImage::count() const
{
	LoaderPacketImage walk(image_, length_);
	LoaderPacket packet;
	size_t n = 0;
	// Counting stops at the first broken packet, so on an unchecked image only the packets before
	// it are counted.
	while (!walk.atEnd() && walk.next(packet) == COS_OK)
		++n;
	return n;
}

COSRet LoaderPacketImage::next(LoaderPacket &packet)
{
	if (atEnd())
		return COS_ARGUMENTBAD;
	ByteReader r(image_ + offset_, length_ - offset_);
	uint16_t body = 0;
	LoaderPacket out;
	const uint8_t *data = nullptr;
	// Without L of at least 1 there is no command byte. Example: L = 3 is 6 header bytes, 2 length
	// bytes, the command, 2 data bytes and 2 CRC bytes, which makes 13 = L + 10. Any failed read
	// returns before offset_ moves.
	if (!r.skip(kPacketLengthOffset) || !r.be16(body) || body < 1 || !r.u8(out.command) ||
	    !r.view(body - 1u, data) || !r.skip(kPacketCrcLength))
		return COS_ARGUMENTBAD;
	out.data = data;
	out.dataLength = body - 1u;
	out.length = body + kPacketOverhead;
	offset_ += out.length;
	packet = out;
	return COS_OK;
}

} /* namespace loader */
} /* namespace cosapi */
