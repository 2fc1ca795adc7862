/* The DER form of an SM2 ciphertext that the crypto library's SM2 method
 * produces and consumes:
 *   SEQUENCE { C1x INTEGER, C1y INTEGER, C3 OCTET STRING, C2 OCTET STRING }
 * The SM2 helpers translate between it and the raw C1x || C1y || C3 || C2. */
#ifndef COSAPI_COMMUTIL_COMMUTILCRYPTOSM2CIPHERTEXT_H
#define COSAPI_COMMUTIL_COMMUTILCRYPTOSM2CIPHERTEXT_H

#include <openssl/asn1.h>
#include <openssl/bn.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SM2_Inner_Ciphertext_st {
	BIGNUM *C1x;
	BIGNUM *C1y;
	ASN1_OCTET_STRING *C3;
	ASN1_OCTET_STRING *C2;
} SM2_Inner_Ciphertext;

/* SM2_Inner_Ciphertext_new, _free, d2i_SM2_Inner_Ciphertext and
 * i2d_SM2_Inner_Ciphertext with the usual d2i/i2d conventions. */
DECLARE_ASN1_FUNCTIONS(SM2_Inner_Ciphertext)

#ifdef __cplusplus
}
#endif

#endif
