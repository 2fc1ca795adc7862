/* The firmware version text of a reply, copied into the device information
 * block with its NUL. */
#ifndef COSAPI_DEVICEAPI_LOADER_VERSIONTEXT_H
#define COSAPI_DEVICEAPI_LOADER_VERSIONTEXT_H

#include <cstddef>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace cosapi {
namespace loader {

/* More text than the field holds with its NUL is RECEIVE_DATA_INVALID and
 * leaves the field alone. */
inline COSRet storeVersionText(const unsigned char *text, size_t length, _COSAPI_DevInfo &info)
{
	if (length >= sizeof(info.firmwareVersion))
		return COS_RECEIVE_DATA_INVALID;
	ByteReader r(text, length);
	if (!r.bytes(info.firmwareVersion, length))
		return COS_RECEIVE_DATA_INVALID;
	info.firmwareVersion[length] = '\0';
	return COS_OK;
}

} /* namespace loader */
} /* namespace cosapi */

#endif
