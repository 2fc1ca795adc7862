/* Raw pass-through of the HID key device APIs: the caller's bytes go out
 * as they are in the class's report set-up and the reply comes back
 * unmapped. */
#ifndef COSAPI_DEVICEAPI_KEY_HIDKEYRAWCOMMAND_H
#define COSAPI_DEVICEAPI_KEY_HIDKEYRAWCOMMAND_H

#include <cstddef>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/KeyApdu/HIDKeyApduLink.h"

class BaseAPIEx_HIDKey;

namespace cosapi {
namespace hidkeydev {

/* A null transport, command or output-length pointer is BASEAPI_INVALID; a
 * null output asks for the length; a short one is BUFFER_TOO_SMALL with
 * the length unchanged. */
COSRet rawCommand(BaseAPIEx_HIDKey *transport, HIDKeyApduLink::Record record, void *handle,
		  const _cosDeviceContext *context, const unsigned char *command, size_t length,
		  unsigned char *output, size_t *outputLength);

} /* namespace hidkeydev */
} /* namespace cosapi */

#endif
