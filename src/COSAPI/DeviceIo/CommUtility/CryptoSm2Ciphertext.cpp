/* ASN.1 item of the SM2 ciphertext; the crypto library generates the
 * codec from the template. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSm2Ciphertext.h"

#include <openssl/asn1t.h>

ASN1_SEQUENCE(SM2_Inner_Ciphertext) = {
	ASN1_SIMPLE(SM2_Inner_Ciphertext, C1x, BIGNUM),
	ASN1_SIMPLE(SM2_Inner_Ciphertext, C1y, BIGNUM),
	ASN1_SIMPLE(SM2_Inner_Ciphertext, C3, ASN1_OCTET_STRING),
	ASN1_SIMPLE(SM2_Inner_Ciphertext, C2, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(SM2_Inner_Ciphertext)

IMPLEMENT_ASN1_FUNCTIONS(SM2_Inner_Ciphertext)
