/* Converts between the 64-byte r || s of the helper interface and the DER
 * signature the crypto library produces and checks. */
#ifndef COSAPI_COMMUTIL_EC_ECSIGNATURECODEC_H
#define COSAPI_COMMUTIL_EC_ECSIGNATURECODEC_H

#include <cstddef>

#include "COSAPI/DeviceIo/CommUtility/ec/EcGroup.h"

namespace cosapi {
namespace ec {

/* Room for the DER form of two 256-bit integers. */
constexpr size_t kMaxDerSignature = 80;

/* False when the DER is malformed or r or s needs more than 32 bytes. */
bool derToRaw(const unsigned char *der, size_t derLen, unsigned char rs[kSignatureLen]);
/* der has room for kMaxDerSignature bytes. */
bool rawToDer(const unsigned char rs[kSignatureLen], unsigned char *der, size_t *derLen);

} /* namespace ec */
} /* namespace cosapi */

#endif
