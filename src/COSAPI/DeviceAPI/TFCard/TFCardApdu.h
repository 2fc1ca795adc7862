/* One class-80 command to the TF card: composed in the extended form, sent
 * through the secure-element channel, its status word mapped. The card's
 * PIN, device and key-store APIs all go through here. */
#ifndef COSAPI_DEVICEAPI_TFCARD_TFCARDAPDU_H
#define COSAPI_DEVICEAPI_TFCARD_TFCARDAPDU_H

#include <cstddef>

#include "COSAPI/COSAPIType.h"

class BaseAPIEx_CCore;
class CmdCryptParam;
class CmdSet_UKeyEx;

namespace cosapi {
namespace tfcard {

COSRet exchangeApdu(BaseAPIEx_CCore &transport, void *handle, void *context,
		    const CmdCryptParam *key, unsigned char ins, unsigned char p1, unsigned char p2,
		    const unsigned char *body, size_t length, CmdSet_UKeyEx &reply);

} /* namespace tfcard */
} /* namespace cosapi */

#endif
