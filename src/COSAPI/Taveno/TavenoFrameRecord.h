/* The framing record every Taveno call builds: a fresh tag, the second
 * value 1 and the call's command word. The tag only pairs a reply with its
 * request, but it is drawn from the system's CSPRNG, so the process-wide
 * rand() sequence is neither reseeded nor consumed. */
#ifndef COSAPI_TAVENO_TAVENOFRAMERECORD_H
#define COSAPI_TAVENO_TAVENOFRAMERECORD_H

#include <cstdint>

#include "COSAPI/COSRet.h"

class ProtocalParam_7362Taveno;

namespace cosapi {
namespace taveno {

/* CRYPTO_FAIL when no random bytes can be had. */
COSRet fillFrameRecord(ProtocalParam_7362Taveno &record, const uint8_t commandWord[2]);

} /* namespace taveno */
} /* namespace cosapi */

#endif
