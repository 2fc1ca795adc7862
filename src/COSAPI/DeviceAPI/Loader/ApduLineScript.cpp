#include "COSAPI/DeviceAPI/Loader/ApduLineScript.h"

#include <string>

#include "COSAPI/COSCommon.h"
#include "COSAPI/DeviceAPI/CCIDReaderWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

namespace cosapi {
namespace loader {

using namespace cosapi::ccidreader;

namespace {

/* The next line feed at or after p, stopping at a NUL; length if none. */
size_t nextLineFeed(const unsigned char *image, size_t length, size_t p)
{
	for (size_t i = p; i < length; ++i) {
		if (image[i] == static_cast<unsigned char>(kLineFeed))
			return i;
		if (image[i] == 0)
			return length;
	}
	return length;
}

} /* namespace */

COSRet ApduLineScript::parse(const unsigned char *image, size_t length, ApduLineScript &out)
{
	out = ApduLineScript();
	if (!image)
		return COS_ARGUMENTBAD;
	size_t p = 0;
	for (;;) {
		const size_t lf = nextLineFeed(image, length, p);
		if (lf == length || lf == p) {
			out.endOffset = p;
			return COS_OK;
		}
		std::string text(reinterpret_cast<const char *>(image + p), lf - p);
		if (!text.empty() && text.back() == kCarriageReturn)
			text.pop_back();
		/* The device's line buffer: a longer line would be cut. */
		if (text.size() > kMaxLineCharacters)
			return COS_DATA_LEN_ERROR;
		std::vector<unsigned char> bytes(text.size() / 2 + 1);
		size_t decoded = bytes.size();
		CommUtilRet cr = CommUtil_String2Hex(text.c_str(), bytes.data(), &decoded);
		if (cr != COMMUTIL_OK)
			return COSCommon_CommUtilRetConvert(cr);
		/* A short line would send whatever the buffer held. */
		cosapi::ByteReader r(bytes.data(), decoded);
		uint8_t lc = 0;
		const unsigned char *body = nullptr;
		if (!r.skip(kLcOffset) || !r.u8(lc) || !r.view(lc, body))
			return COS_ARGUMENTBAD;
		ApduLine line;
		line.offset = p;
		line.apdu.assign(bytes.begin(), bytes.begin() + static_cast<long>(kApduHeaderLength + lc));
		out.lines.push_back(std::move(line));
		p = lf + 1;
	}
}

} /* namespace loader */
} /* namespace cosapi */
