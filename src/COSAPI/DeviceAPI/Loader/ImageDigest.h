/* The SHA-256 of a whole firmware image, the empty image included (the
 * utility layer takes no empty input, so that digest is the standard's
 * constant). */
#ifndef COSAPI_DEVICEAPI_LOADER_IMAGEDIGEST_H
#define COSAPI_DEVICEAPI_LOADER_IMAGEDIGEST_H

#include <cstddef>
#include <cstring>

#include "COSAPI/COSCommon.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"

namespace cosapi {
namespace loader {

constexpr size_t kImageDigestLength = 32;

/* out receives 32 bytes; a failure of the utility layer is converted. */
inline COSRet imageDigest(const unsigned char *image, size_t length,
			  unsigned char out[kImageDigestLength])
{
	static const unsigned char kEmpty[kImageDigestLength] = {
		0xE3, 0xB0, 0xC4, 0x42, 0x98, 0xFC, 0x1C, 0x14, 0x9A, 0xFB, 0xF4,
		0xC8, 0x99, 0x6F, 0xB9, 0x24, 0x27, 0xAE, 0x41, 0xE4, 0x64, 0x9B,
		0x93, 0x4C, 0xA4, 0x95, 0x99, 0x1B, 0x78, 0x52, 0xB8, 0x55,
	};
	if (length == 0) {
		std::memcpy(out, kEmpty, kImageDigestLength);
		return COS_OK;
	}
	size_t outLength = kImageDigestLength;
	const CommUtilRet c = CommUtil_sha256(image, length, out, &outLength);
	if (c != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(c);
	return outLength == kImageDigestLength ? COS_OK : COS_UNKOWN;
}

} /* namespace loader */
} /* namespace cosapi */

#endif
