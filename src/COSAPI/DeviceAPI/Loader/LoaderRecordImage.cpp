/*
 * Walks an APDU record image in place. check runs next over a private copy from offset 0 and also
 * caps each record's whole length, so a bad image is caught before anything is sent.
 */
#include "COSAPI/DeviceAPI/Loader/LoaderRecordImage.h"

#include "COSAPI/DeviceAPI/Loader/RecordImageWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace cosapi {
namespace loader {

using namespace recordwire;

LoaderRecordImage::LoaderRecordImage(const unsigned char *image, size_t length)
	: image_(image), length_(image ? length : 0)
{
}

COSRet LoaderRecordImage::check(size_t largest) const
{
	LoaderRecordImage walk(image_, length_);
	LoaderRecord record;
	while (!walk.atEnd()) {
		COSRet ret = walk.next(record);
		if (ret != COS_OK)
			return ret;
		// length is 7 + Lc. With largest 100, a record with Lc 94 (101 bytes) fails and Lc 93 (100
		// bytes) passes.
		if (record.length > largest)
			return COS_DATA_LEN_ERROR;
	}
	return COS_OK;
}

COSRet LoaderRecordImage::next(LoaderRecord &record)
{
	if (atEnd())
		return COS_ARGUMENTBAD;
	ByteReader r(image_ + offset_, length_ - offset_);
	LoaderRecord out;
	const uint8_t *data = nullptr;
	// The fifth byte is skipped unread, and Lc is little-endian. Any failed read returns before
	// offset_ moves, so the offset stays on the broken record.
	if (!r.u8(out.cla) || !r.u8(out.ins) || !r.u8(out.p1) || !r.u8(out.p2) || !r.skip(1) ||
	    !r.le16(out.lc) || !r.view(out.lc, data))
		return COS_ARGUMENTBAD;
	out.data = data;
	out.bytes = image_ + offset_;
	out.length = kRecordHeader + out.lc;
	offset_ += out.length;
	record = out;
	return COS_OK;
}

} /* namespace loader */
} /* namespace cosapi */
