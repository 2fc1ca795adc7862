/* The output rule the framings share: a null buffer asks for the length,
 * a short one is BUFFER_TOO_SMALL, else the bytes are copied and counted. */
#ifndef COSAPI_COMMANDCHANNEL_WRAPOUTPUT_H
#define COSAPI_COMMANDCHANNEL_WRAPOUTPUT_H

#include <cstddef>
#include <vector>

#include "COSAPI/COSRet.h"

class CmdSetApdu;
class CmdSet_BinStream;

namespace cosapi {
namespace wrapout {

using Bytes = std::vector<unsigned char>;

COSRet emit(const Bytes &bytes, unsigned char *out, size_t *outLength);

/* Appends the set's APDU to out; on failure out is as it was. */
COSRet appendApdu(const CmdSetApdu &request, Bytes &out);

/* The set's APDU, under the output rule. */
COSRet emitApdu(const CmdSetApdu &request, unsigned char *out, size_t *outLength);

/* The raw bytes of the set as they stand (none is allowed); a null
 * request or length, or a length without data, is ARGUMENTBAD. */
COSRet emitBinStream(const CmdSet_BinStream *request, unsigned char *out, size_t *outLength);

} /* namespace wrapout */
} /* namespace cosapi */

#endif
