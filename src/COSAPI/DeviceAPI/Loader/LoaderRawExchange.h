/* Raw commands of the boot loaders: the caller's bytes go out in one plain
 * exchange, the reply comes back unmapped, and its bytes follow the output
 * rule of the device APIs. */
#ifndef COSAPI_DEVICEAPI_LOADER_LOADERRAWEXCHANGE_H
#define COSAPI_DEVICEAPI_LOADER_LOADERRAWEXCHANGE_H

#include <cstddef>

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"

class BaseAPIEx_WBFKey;
class CmdSetRawBytes;

namespace cosapi {
namespace loader {

/* Null output: only the length is set. Too small: BUFFER_TOO_SMALL and the
 * length stays. Else the reply is copied and the length set. */
COSRet deliverOutput(const unsigned char *reply, size_t replyLength, unsigned char *out,
		     size_t *outLength);

/* request and reply are the command sets of the wanted framing. A null
 * transport, data or output length is BASEAPI_INVALID; the transport's
 * failure is returned as it is. */
COSRet rawExchange(BaseAPIEx_WBFKey *transport, void *handle, void *context,
		   CmdSetRawBytes &request, CmdSetRawBytes &reply, const RawCommandArgs &args);

} /* namespace loader */
} /* namespace cosapi */

#endif
