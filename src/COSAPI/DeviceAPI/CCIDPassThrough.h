/* The raw command pass-through of the CCID device APIs: the bytes go out
 * as they are and the whole reply, status word included, comes back. */
#ifndef COSAPI_DEVICEAPI_CCIDPASSTHROUGH_H
#define COSAPI_DEVICEAPI_CCIDPASSTHROUGH_H

#include <cstddef>

#include "COSAPI/COSRet.h"

class BaseAPIEx_CCIDKey;

namespace cosapi {
namespace ccidreader {

/* No transport, command or output length: BASEAPI_INVALID. A null out
 * gets the length; a smaller *outLength is BUFFER_TOO_SMALL. */
COSRet passThrough(BaseAPIEx_CCIDKey *transport, void *handle, void *context,
		   const unsigned char *command, size_t length, unsigned char *out,
		   size_t *outLength);

} /* namespace ccidreader */
} /* namespace cosapi */

#endif
