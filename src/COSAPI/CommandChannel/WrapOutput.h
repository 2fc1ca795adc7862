/* The output rule the framings share: a null buffer asks for the length,
 * a short one is BUFFER_TOO_SMALL, else the bytes are copied and counted.
 * Request bytes built on the way are wiped when they go: they may carry a
 * PIN or a key before any cipher runs. */
#ifndef COSAPI_COMMANDCHANNEL_WRAPOUTPUT_H
#define COSAPI_COMMANDCHANNEL_WRAPOUTPUT_H

#include <cstddef>

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdSetApdu;
class CmdSet_BinStream;

namespace cosapi {
namespace wrapout {

using Bytes = cosapi::crypto::SecretBytes;

COSRet emit(const unsigned char *bytes, size_t length, unsigned char *out, size_t *outLength);

/* Any byte container. */
template<typename Container>
COSRet emit(const Container &bytes, unsigned char *out, size_t *outLength)
{
	return emit(bytes.data(), bytes.size(), out, outLength);
}

/* The bytes a builder makes (build(Bytes &) -> COSRet), under the output
 * rule. A null outLength is ARGUMENTBAD and nothing is built. */
template<typename Build>
COSRet emitBuilt(unsigned char *out, size_t *outLength, Build build)
{
	if (!outLength)
		return COS_ARGUMENTBAD;
	Bytes bytes;
	COSRet ret = build(bytes);
	if (ret != COS_OK)
		return ret;
	return emit(bytes, out, outLength);
}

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
